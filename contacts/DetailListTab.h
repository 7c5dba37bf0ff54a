#pragma once

// The plans, interests, loyalty-reasons and sources tabs of a company or a contact: the rows of
// one table of the shown record, with Add, Copy, Edit and Delete where the tab has them.

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <QWidget>

#include <functional>

class QAction;
class QMenu;
class TdmModify;
class TfrmEditTemplate;
class TWebStyleButton;

namespace morvane::db {
class Connection;
class DataSet;
} // namespace morvane::db
namespace morvane::grid {
class DataGrid;
}

class TfmDetailListTab : public QWidget
{
    Q_OBJECT
public:
    // Only a table of the tab's fixed list; closes the list and sets its statement.
    void SetSubjectTable(const QString &table);
    QString SubjectTable() const { return m_table; }
    void ShowSubject(qint64 subjectId);
    qint64 SubjectId() const { return m_subjectId; }
    // True only for a selected record the user may write; the host sets it before ShowSubject.
    bool CanEdit = false;

    virtual void AddRecord() = 0;
    void CopyRecord();
    void EditRecord();
    void DeleteRecords();
    void UpdateButtons();
    void RefreshKeepPosition();

    morvane::db::DataSet *cdList = nullptr;
    morvane::grid::DataGrid *grdData = nullptr;
    QWidget *pnlButtons = nullptr;
    TWebStyleButton *btnAdd = nullptr;
    TWebStyleButton *btnCopy = nullptr; // none in the picking tabs
    TWebStyleButton *btnEdit = nullptr;
    TWebStyleButton *btnDelete = nullptr;
    QMenu *pmGrid = nullptr;

protected:
    struct Setup
    {
        QString objectName;
        QStringList tables;
        QString listSql;            // "#T#" stands for the table
        QStringList savedFields;    // written by the generic writer
        QStringList columns;        // shown, in order; the others are hidden
        QStringList requiredFields; // named by the required-field check
        QString layoutKey;
        bool withEdit = true; // Copy and Edit through a dialog
    };
    TfmDetailListTab(morvane::db::Connection &connection, TdmModify &modify, Setup setup, QWidget *parent);
    ~TfmDetailListTab() override;

    virtual TfrmEditTemplate *Dialog() = 0;
    virtual QString DeleteQuestion() const;
    virtual QString CaptionOf(const QString &command) const; // "Add", "Copy", "Edit"
    virtual void Retranslate();
    // Before Edit or Copy opens the dialog.
    virtual void BeforeDialog() {}
    // Appends a row and edits it in the dialog.
    void addInDialog();
    // Inserts one row per picked dictionary row (id field, copied display fields), skipping an id
    // the list already holds when skipHeld; rows whose id is not in dictionaryTable are left out.
    void addPicked(const QList<QVariantMap> &picked, const QString &idField, const QString &dictionaryTable,
                   bool skipHeld);

    bool eventFilter(QObject *watched, QEvent *event) override;

    morvane::db::Connection &m_connection;
    TdmModify &m_modify;

private:
    void bindGrid();
    template <class F> void guarded(F command);

    Setup m_setup;
    QString m_table;
    qint64 m_subjectId = 0;
};

// The picked rows of the dictionary grid (the focused row, or every selected row when several are;
// a group row stands for its rows), each as the values of the named fields.
QList<QVariantMap> PickedDictionaryRows(morvane::grid::DataGrid *grid, const QStringList &fields);

// Picks rows from a dictionary window (several at once); tests replace it.
using DictionaryRowsPicker = std::function<QList<QVariantMap>(int number, const QStringList &fields)>;
DictionaryRowsPicker SetDictionaryRowsPicker(DictionaryRowsPicker picker);
QList<QVariantMap> PickDictionaryRows(int number, const QStringList &fields);

// False, after the warning "msgNeedValidDateRange", when both dates are set and the begin is later.
bool CheckDateRange(morvane::db::DataSet &row);
