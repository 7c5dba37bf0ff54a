#pragma once

// The profile tab of a record: every additional-information value stored for it, whatever its
// type, with the text of each value and whether the edit dialog shows it.

#include <QString>
#include <QVariant>
#include <QWidget>

class TdmModify;

namespace morvane::db {
class Connection;
class DataSet;
} // namespace morvane::db

class TfmAddInfo : public QWidget
{
    Q_OBJECT
public:
    TfmAddInfo(morvane::db::Connection &connection, TdmModify &modify, QWidget *parent = nullptr);

    // Only the sections' info tables are accepted. Sets the write-right flag.
    void SetSubjectTable(const QString &tableName, int section);
    void ShowSubject(int subjectId);
    // The value of a dictionary field: the key goes into DictValue_id (user dictionary) and IntValue.
    void SetDictionaryValue(const QVariant &key, const QString &text);

    bool CanEdit = false;
    int DataType() const { return m_section; }
    int SubjectId() const { return m_subjectId; }
    morvane::db::DataSet *cdAddInfo;

private:
    TdmModify &m_modify;
    QString m_table;
    int m_section = 0;
    int m_subjectId = 0;
};
