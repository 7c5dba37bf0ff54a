#pragma once

// The files tab of a record: files stored in the database and links to files on disk, opened in
// the desktop's programs; a stored copy opened for editing is watched and, once written, listed
// in the changed-files panel to be stored back.

#include "ChangedFiles.h"

#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <memory>

class QAction;
class QMenu;
class QToolButton;
class TdmModify;
class TDBMemo;
class TFileStore;
class TWebStyleButton;

namespace morvane::db {
class Connection;
class DataSet;
class DataSource;
} // namespace morvane::db
namespace morvane::grid {
class DataGrid;
}

// Stores changed copies back for the changed-files panel over the given connection and refreshes
// the files tabs that show the file's record. A files tab registers it for its connection.
void RegisterFileStoreBack(morvane::db::Connection &connection);

class TfmFile : public QWidget
{
    Q_OBJECT
public:
    TfmFile(morvane::db::Connection &connection, TdmModify &modify, QWidget *parent = nullptr);
    ~TfmFile() override;

    // One of the record link tables ("xr_FileInCompany", ...); any other name is refused.
    void SetSubjectTable(const QString &linkTable);
    QString LinkTable() const { return m_linkTable; }
    // Shows the files of the record; the host sets CanEdit first.
    void ShowSubject(qint64 subjectId);
    qint64 SubjectId() const { return m_subjectId; }
    // True only for a selected record the user may write.
    bool CanEdit = false;

    // Adds a stored file or a link to the record and moves to it; false (after a warning) when
    // the file cannot be read.
    bool AddFile(const QString &fileName, bool isLink, bool historyMode, const QString &linkTable,
                 qint64 subjectId, bool notArchived);
    // Stores a changed copy back into file fileId (a new current row when file history is kept).
    // False, after a warning, when the row is gone; throws when the copy cannot be stored.
    bool StoreFileFromDisk(const QString &tempFileName, qint64 fileId, const QString &linkTable,
                           qint64 subjectId);
    // Posts a changed description.
    void PostPendingEdit();

    // The commands of the buttons. startWatch: a written copy is to be listed for storing back.
    void AddFiles(bool links);
    void OpenCurrent(bool startWatch);
    void SaveToFile();
    void DeleteFiles();
    void UpdateButtons();
    void RefreshKeepPosition();

    // The file dialogs (tests replace them): the files to add, the path to save a file under.
    std::function<QStringList()> ChooseFilesToAdd;
    std::function<QString(const QString &storedName)> ChooseSavePath;
    // Shows the contacts section on a contact (set by the host section).
    std::function<void(qint64 contactId)> OnGotoContact;

    morvane::db::DataSet *cdFile = nullptr;
    morvane::grid::DataGrid *grdFiles = nullptr;
    QToolButton *btnDescription = nullptr; // opens and closes the description panel
    TDBMemo *memDescription = nullptr;
    TWebStyleButton *btnAddFile = nullptr;
    TWebStyleButton *btnDelete = nullptr;
    TWebStyleButton *btnEdit = nullptr;
    TWebStyleButton *btnSaveToFile = nullptr;
    TWebStyleButton *btnAddLink = nullptr;
    QMenu *pmGrid = nullptr;
    QAction *miGotoCreator = nullptr;
    QAction *miGotoModifier = nullptr;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void Retranslate();
    void openList();
    bool currentIs(const char *field, int value) const;
    void gotoContact(const char *field);
    void setDescriptionOpen(bool open);

    morvane::db::Connection &m_connection;
    TdmModify &m_modify;
    std::unique_ptr<TFileStore> m_store;
    morvane::db::DataSource *m_source = nullptr;
    QString m_linkTable;
    qint64 m_subjectId = 0;
};

// Posts the changed description of every files tab (for the sections' close handlers).
void PostAllPendingFileEdits();

// The temporary files folder of the general options; empty for the default one.
QString OptionsTempFolder();

// Whether a double click on the files grid opens a copy for editing (the general options' flag).
bool DetectFileDoubleClick();
