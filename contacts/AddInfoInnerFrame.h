#pragma once

// The additional-information fields of a record inside its edit dialog: one captioned editor per
// field that applies to the record's type, in two columns, saved into the section's info table.

#include <QDateTime>
#include <QList>
#include <QString>
#include <QVariant>
#include <QWidget>

#include <functional>

class QLabel;
class QScrollArea;

namespace morvane::db {
class Connection;
}

struct TAddInfoValue
{
    int InfoType_id = 0;
    QVariant Value;
};
using TAddInfoValues = QList<TAddInfoValue>;

class TfmAddInfoInner : public QWidget
{
    Q_OBJECT
public:
    explicit TfmAddInfoInner(morvane::db::Connection &connection, QWidget *parent = nullptr);

    int DataType = 0;
    // Only the info tables and type link tables of the sections are accepted.
    QString SubjInfoTable;
    QString SubjInfoTypeTable;
    int SubjectId = 0;
    QVariant SubjectTypeId; // the host record's type, null when none
    QWidget *HostForm = nullptr;
    int HostHeight = 0;
    int HostWidth = 0;
    int FrameLeft = 0;
    int FrameTop = 0;
    int FrameWidth = 400;
    int Column1EditLeft = 110;
    int Column2LabelLeft = 324;
    int Column2EditLeft = 468;
    int ScreenHeight = 0; // 0: the primary screen's
    std::function<void(TfmAddInfoInner *)> OnTypeChange;

    void ApplyBounds();
    void LoadFields();
    // One transaction: rows of listed fields are updated, the others inserted.
    void SaveValues();
    void GetValues(TAddInfoValues &values) const;
    void SetValues(const TAddInfoValues &values);
    // The host changed its type: reload and tell the host.
    void SubjectTypeChanged(const QVariant &typeId);

    QScrollArea *scrollBox() const { return m_scroll; }
    QList<QWidget *> editors() const { return m_editors; }

private:
    struct FieldRow
    {
        QVariant infoId;
        int typeId = 0;
        QString name;
        int fieldDataType = 0;
        QVariant xPos;
        QVariant customDictionaryId;
        QVariant systemDictionary;
        QVariant value;
    };
    void addFieldEditor(const FieldRow &row);
    void checkTables() const;

    morvane::db::Connection &m_connection;
    QScrollArea *m_scroll;
    QWidget *m_content;
    QList<QWidget *> m_editors;
    int m_rowTop = 2;
    int m_contentHeight = 0;
    bool m_secondColumn = false;
};
