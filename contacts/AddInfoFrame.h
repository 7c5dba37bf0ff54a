#pragma once

// The profile tab of a record: every additional-information value stored for it, whatever its
// type, with the text of each value and whether the edit dialog shows it.

#include <QString>
#include <QVariant>
#include <QWidget>

class TdmModify;
class TfrmAddInfoEdit;
class TWebStyleButton;

namespace morvane::db {
class Connection;
class DataSet;
} // namespace morvane::db
namespace morvane::grid {
class DataGrid;
}

class TfmAddInfo : public QWidget
{
    Q_OBJECT
public:
    TfmAddInfo(morvane::db::Connection &connection, TdmModify &modify, QWidget *parent = nullptr);
    ~TfmAddInfo() override;

    // Only the sections' info tables are accepted. Sets the write-right flag.
    void SetSubjectTable(const QString &tableName, int section);
    void ShowSubject(int subjectId);
    // The value of a dictionary field: the key goes into DictValue_id (user dictionary) and IntValue.
    void SetDictionaryValue(const QVariant &key, const QString &text);

    // True only for a selected record the user may write; the host sets it before ShowSubject.
    bool CanEdit = false;
    int DataType() const { return m_section; }
    int SubjectId() const { return m_subjectId; }
    morvane::db::DataSet *cdAddInfo;

    // The commands of the buttons; Edit opens the value read-only without CanEdit.
    void AddValue();
    void CopyValue();
    void EditValue();
    void DeleteValues();
    void UpdateButtons();
    void RefreshKeepPosition();
    // The value dialog, made on first use.
    TfrmAddInfoEdit *ValueDialog();

    morvane::grid::DataGrid *grdInfo = nullptr;
    QWidget *pnlButtons = nullptr;
    TWebStyleButton *btnAdd = nullptr;
    TWebStyleButton *btnCopy = nullptr;
    TWebStyleButton *btnEdit = nullptr;
    TWebStyleButton *btnDelete = nullptr;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void Retranslate();
    void bindGrid();

    morvane::db::Connection &m_connection;
    TdmModify &m_modify;
    TfrmAddInfoEdit *m_dialog = nullptr;
    QString m_table;
    int m_section = 0;
    int m_subjectId = 0;
};
