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
class QToolButton;
class TDBLookupComboBox;

namespace morvane::db {
class Connection;
class DataSource;
} // namespace morvane::db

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
    QVariant SubjectTypeId; // the host record's type, null when none; read from SubjectSource when bound
    int TypeDictionary = 0; // opened by the type's "..." button
    QString TypeField;      // the type id and name fields of the host record
    QString TypeNameField;
    morvane::db::DataSource *SubjectSource = nullptr;  // the host record
    morvane::db::DataSource *TypeListSource = nullptr; // the types (id, Name)
    // One column filling the parent (the call details); set before LoadFields.
    bool Docked = false;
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

    // Binds the type lookup to the host record's type field and the type list; then ApplyBounds.
    void BindSubjectType();
    void SetSubjectTypeEnabled(bool enabled);
    void ApplyBounds();
    // The docked layout: editors and buttons follow the frame's width.
    void ArrangeEditors();
    void LoadFields();
    // In a record's dialog: the fields of its type, at their full size, editable as the record is.
    void LoadFieldsOfDialog(bool editable);
    // One transaction: rows of listed fields are updated, the others inserted.
    void SaveValues();
    void GetValues(TAddInfoValues &values) const;
    void SetValues(const TAddInfoValues &values);
    // The host changed its type: reload and tell the host.
    void SubjectTypeChanged(const QVariant &typeId);

    QScrollArea *scrollBox() const { return m_scroll; }
    QList<QWidget *> editors() const { return m_editors; }
    QLabel *lblSubjectType = nullptr;
    TDBLookupComboBox *edtSubjectType = nullptr;
    QToolButton *btnSubjectType = nullptr;

protected:
    void resizeEvent(QResizeEvent *event) override;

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
    void placeTypeRow();
    int scrollTop() const;
    void typeEdited();
    void pickType();
    void pickValue(QWidget *editor, const FieldRow &row);
    void fillList(QWidget *editor, const FieldRow &row);

    morvane::db::Connection &m_connection;
    QScrollArea *m_scroll;
    QWidget *m_content;
    QList<QWidget *> m_editors;
    QList<QWidget *> m_buttons; // the "..." buttons of dictionary fields
    int m_rowTop = 2;
    int m_dockedTop = 0;
    bool m_loading = false;
    int m_contentHeight = 0;
    bool m_secondColumn = false;
};
