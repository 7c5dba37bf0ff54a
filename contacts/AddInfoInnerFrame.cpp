/*
 * Builds a column of editors at run time, one for each additional-information field of a record,
 * and writes their contents back. LoadFields queries the fields, deletes the old editors and has
 * addFieldEditor make new ones; the type id, data type and row id travel on each editor as
 * properties and tooltip, where GetValues, SetValues and SaveValues find them. The subject's type
 * decides which unfilled fields appear, so a change of type ends in another LoadFields. Docked
 * switches between a layout that follows the frame's width and a fixed one that resizes the host
 * form. The host must set the table names, ids and positions before the first load.
 */
#include "AddInfoInnerFrame.h"

#include "AddInfoDataModule.h"
#include "Connection.h"
#include "DBEditors.h"
#include "DataSet.h"
#include "DataSource.h"
#include "DbError.h"
#include "Error.h"
#include "Field.h"
#include "LocalizedDialogs.h"
#include "ServiceDictionaryRoutines.h"
#include "SystemDictionary.h"
#include "Translator.h"

#include <QComboBox>
#include <QDateEdit>
#include <QDoubleSpinBox>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QSpinBox>
#include <QStyle>
#include <QToolButton>

#include <limits>

using namespace Qt::StringLiterals;
using morvane::db::Params;
using morvane::i18n::msg;

namespace {

const QStringList infoTables = {u"xr_CompanyInfo"_s, u"xr_ContactInfo"_s, u"xr_TaskInfo"_s,
                                u"xr_SaleInfo"_s,    u"xr_InvoiceInfo"_s, u"xr_MarketingEventInfo"_s,
                                u"xr_ProductInfo"_s};
const QStringList typeTables = {u"xr_AddInfoCompanyType"_s, u"xr_AddInfoContactType"_s,
                                u"xr_AddInfoTaskType"_s,    u"xr_AddInfoSaleType"_s,
                                u"xr_AddInfoInvoiceType"_s, u"xr_AddInfoEventType"_s};

// Part one: the stored values shown in the editor, whatever the type and section. Part two: the
// fields of the type and section without any stored row, shown or hidden, so a save never
// writes a second row for a type.
const QString fieldsSql =
    u"SELECT DISTINCT '1' AS Flag, i.id AS Info_id, t.id, t.CustomDictionary_id, t.Name, t.DataType, "
    u"t.FieldDataType, t.IsDefault, t.XPos, t.YPos, i.StringValue, i.FloatValue, i.IntValue, "
    u"t.SystemDictionary, i.DateValue, i.DictValue_id, v.DictionaryValue "
    u"FROM xr_AddInfoType t LEFT JOIN #SUBJINFO# i ON i.InfoType_id = t.id "
    u"LEFT JOIN xr_CustomDictionaryValue v ON v.id = i.DictValue_id "
    u"WHERE i.Subj_id = :subj AND (i.ShowInEdit <> 0 OR i.ShowInEdit IS NULL) "
    u"UNION "
    u"SELECT DISTINCT '2', NULL, t.id, t.CustomDictionary_id, t.Name, t.DataType, t.FieldDataType, "
    u"t.IsDefault, t.XPos, t.YPos, NULL, NULL, NULL, t.SystemDictionary, NULL, NULL, NULL "
    u"FROM xr_AddInfoType t LEFT JOIN #SUBJINFOTYPE# l ON l.AddInfoType_id = t.id "
    u"WHERE (l.SubjType_id = :type OR t.IsDefault = 1) AND t.DataType = :section "
    u"AND t.id NOT IN (SELECT InfoType_id FROM #SUBJINFO# WHERE Subj_id = :subj) "
    u"ORDER BY 9, 10"_s;

int numberOr(const QVariant &value, int fallback)
{
    return value.isNull() ? fallback : value.toInt();
}

// The dictionary number pickValue uses for data type 5. System dictionaries are picked by the
// number stored with the field's type.
constexpr int kCustomDictionaryValues = 48;
constexpr int kLookupHeight = 21;

QToolButton *dotsButton(QWidget *parent)
{
    auto *button = new QToolButton(parent);
    button->setText(u"..."_s);
    button->setFixedSize(19, 19);
    return button;
}

bool editing(const morvane::db::DataSet *ds)
{
    return ds && (ds->state() == morvane::db::DataSetState::Edit ||
                  ds->state() == morvane::db::DataSetState::Insert);
}

} // namespace

TfmAddInfoInner::TfmAddInfoInner(morvane::db::Connection &connection, QWidget *parent)
    : QWidget(parent), m_connection(connection), m_scroll(new QScrollArea(this)), m_content(new QWidget)
{
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The scroll area takes ownership of m_content. With automatic resizing off, the content has
    // just the size that LoadFields or ArrangeEditors gives it, and scroll bars follow from that.
    m_scroll->setWidget(m_content);
    m_scroll->setWidgetResizable(false);

    lblSubjectType = morvane::i18n::translatedText(new QLabel(this), u"Type:"_s);
    lblSubjectType->setObjectName(u"lblSubjectType"_s);
    edtSubjectType = new TDBLookupComboBox(this);
    edtSubjectType->setObjectName(u"edtSubjectType"_s);
    edtSubjectType->setFixedHeight(kLookupHeight);
    btnSubjectType = dotsButton(this);
    btnSubjectType->setObjectName(u"btnSubjectType"_s);
    connect(btnSubjectType, &QToolButton::clicked, this, &TfmAddInfoInner::pickType);
    placeTypeRow();
}

void TfmAddInfoInner::placeTypeRow()
{
    lblSubjectType->adjustSize();
    // Docked, the lookup sits under its label and fills the width less 54 pixels: a frame 300 wide
    // gives 246, and the button lands at 4 + 246 + 3 = 253. The floor of 60 keeps the lookup
    // usable in a very narrow frame.
    if (Docked) {
        lblSubjectType->move(8, 10);
        edtSubjectType->setGeometry(4, lblSubjectType->y() + lblSubjectType->height() + 4,
                                    std::max(60, width() - 4 - 50), kLookupHeight);
    } else {
        lblSubjectType->move(0, 10);
        // The column positions are in the host form's coordinates; taking off FrameLeft turns them
        // into the frame's own.
        edtSubjectType->setGeometry(Column1EditLeft - FrameLeft, 7, 160, kLookupHeight);
    }
    btnSubjectType->move(edtSubjectType->geometry().right() + 1 + 3, edtSubjectType->y() + 1);
}

// The scroll area starts 4 pixels below the type lookup. Undocked that is 7 + 21 + 4 = 32, while
// docked it also depends on the height of the label.
int TfmAddInfoInner::scrollTop() const
{
    return edtSubjectType->y() + edtSubjectType->height() + 4;
}

// Call this once, after the host has set SubjectSource, TypeField and TypeListSource: every call
// adds another connection, and a second one would reload the fields twice for one change.
void TfmAddInfoInner::BindSubjectType()
{
    edtSubjectType->SetDataSource(SubjectSource);
    edtSubjectType->SetDataField(TypeField);
    edtSubjectType->SetListSource(TypeListSource ? TypeListSource->dataSet() : nullptr, u"id"_s, u"Name"_s);
    if (SubjectSource) {
        connect(SubjectSource, &morvane::db::DataSource::recordChanged, this,
                [this](morvane::db::Field *field) {
                    // Other fields of the record change too, and a notice may carry no field at
                    // all; neither should rebuild the editors.
                    if (field && field->fieldName().compare(TypeField, Qt::CaseInsensitive) == 0)
                        typeEdited();
                });
    }
    ApplyBounds();
}

void TfmAddInfoInner::SetSubjectTypeEnabled(bool enabled)
{
    // Locked, not only disabled: the lookup enables itself again whenever it rereads the row.
    edtSubjectType->DataBinding().setLocked(!enabled);
    edtSubjectType->setEnabled(enabled);
    btnSubjectType->setEnabled(enabled);
}

// Reacts to a type chosen in the lookup. Moving to another record also reports changes, so nothing
// happens unless the host's row is being edited or inserted. m_loading keeps it quiet while
// pickType writes the same field.
void TfmAddInfoInner::typeEdited()
{
    morvane::db::DataSet *host = SubjectSource ? SubjectSource->dataSet() : nullptr;
    if (m_loading || !editing(host))
        return;
    // The name is copied next to the id, so the host's row shows the new type without being read
    // again.
    if (!TypeNameField.isEmpty())
        host->field(TypeNameField).setValue(edtSubjectType->currentText());
    LoadFields();
    if (OnTypeChange)
        OnTypeChange(this);
}

void TfmAddInfoInner::pickType()
{
    morvane::db::DataSet *host = SubjectSource ? SubjectSource->dataSet() : nullptr;
    if (!host)
        return;
    m_loading = true; // the pick writes the type field: one reload, below
    int id = -1;
    try {
        id = PickDictionaryRecord(TypeDictionary, host, TypeField, TypeNameField, true, false, false, 0);
    } catch (...) {
        // Cleared on an exception too; left set, it would make typeEdited ignore every later
        // change of type.
        m_loading = false;
        throw;
    }
    m_loading = false;
    // No record was picked, so the editors and what has been typed in them stay.
    if (id <= 0)
        return;
    LoadFields();
    if (OnTypeChange)
        OnTypeChange(this);
}

void TfmAddInfoInner::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // The undocked frame takes its size from LoadFields and has nothing to follow here.
    if (!Docked)
        return;
    placeTypeRow();
    m_scroll->setGeometry(0, scrollTop(), width(), std::max(0, height() - scrollTop()));
    ArrangeEditors();
}

// Fits the docked editors to the current width without rebuilding them, so typed values survive a
// resize. With a scroll area 300 wide and a scroll bar of 16, w is 284, the editors get 284 - 4 -
// 50 = 230 and the buttons stand at 236.
void TfmAddInfoInner::ArrangeEditors()
{
    if (!Docked)
        return;
    m_scroll->setGeometry(0, scrollTop(), width(), std::max(0, height() - scrollTop()));
    const int scrollBar = style()->pixelMetric(QStyle::PM_ScrollBarExtent);
    // Decided from the content height rather than asked of the scroll bar, whose visibility is not
    // up to date until the content has been resized below.
    const bool scrolls = m_contentHeight >= m_scroll->height();
    const int w = m_scroll->width() - (scrolls ? scrollBar : 0);
    const int editorWidth = std::max(40, w - edtSubjectType->x() - 50);
    edtSubjectType->resize(editorWidth, kLookupHeight);
    btnSubjectType->move(w - 48, btnSubjectType->y());
    m_content->resize(w, m_contentHeight);
    for (QWidget *editor : m_editors)
        editor->resize(editorWidth, editor->height());
    for (QWidget *button : m_buttons)
        button->move(w - 48, button->y());
}

// Both names are pasted into SQL text, where parameters can't stand for tables, so LoadFields and
// SaveValues call this before they build a statement.
void TfmAddInfoInner::checkTables() const
{
    if (!infoTables.contains(SubjInfoTable) || !typeTables.contains(SubjInfoTypeTable))
        throw morvane::db::DbError(u"Unknown additional-information table: "_s + SubjInfoTable + u", "_s +
                                   SubjInfoTypeTable);
}

void TfmAddInfoInner::ApplyBounds()
{
    setGeometry(FrameLeft, FrameTop, FrameWidth, height());
    // HostHeight is the form's height without this frame, so adding the frame's height gives the
    // whole. Using the form's current height instead would make it grow with each call.
    if (HostForm)
        HostForm->resize(HostForm->width(), HostHeight + height());
}

void TfmAddInfoInner::LoadFieldsOfDialog(bool editable)
{
    LoadFields();
    // Taken after the load, when the frame has its final size, so a layout of the dialog can't
    // squeeze the editors.
    setMinimumSize(size());
    for (QWidget *editor : editors())
        editor->setEnabled(editable);
    SetSubjectTypeEnabled(editable);
}

// Rebuilds all editors from the database. Values typed but not saved are lost, so a caller that
// needs them has to take them with GetValues first and put them back with SetValues.
void TfmAddInfoInner::LoadFields()
{
    checkTables();
    // The type in the host's open row wins over a SubjectTypeId set from outside, so an unsaved
    // choice of type already counts.
    if (SubjectSource && SubjectSource->dataSet() && SubjectSource->dataSet()->isActive() &&
        !TypeField.isEmpty())
        SubjectTypeId = SubjectSource->dataSet()->field(TypeField).value();
    placeTypeRow();
    QString sql = fieldsSql;
    // The closing # keeps the marks apart: #SUBJINFO# does not occur inside #SUBJINFOTYPE#, so the
    // order of the two replacements doesn't matter.
    sql.replace(u"#SUBJINFOTYPE#"_s, SubjInfoTypeTable).replace(u"#SUBJINFO#"_s, SubjInfoTable);
    // A null type is sent as 0. Fields with IsDefault = 1 come in any case, as their condition
    // ignores the type.
    const Params params{{u"subj"_s, SubjectId},
                        {u"type"_s, SubjectTypeId.isNull() ? 0 : SubjectTypeId.toInt()},
                        {u"section"_s, DataType}};
    // Hidden during the rebuild to avoid flicker, and because Qt shows children added to a hidden
    // parent together with it, while those added to a visible one would each need a show() call.
    m_scroll->hide();
    qDeleteAll(m_editors);
    m_editors.clear();
    m_buttons.clear();
    m_dockedTop = 0;
    // Removes what is left in the content, the captions and dots buttons. The editors deleted
    // above have already left the child list, so none is deleted twice, and the type row belongs
    // to the frame and stays.
    qDeleteAll(m_content->findChildren<QWidget *>(Qt::FindDirectChildrenOnly));
    m_rowTop = 2;
    m_contentHeight = 0;
    m_secondColumn = false;
    // Shows the scroll area again on every way out, including the early return when docked and an
    // exception from the query.
    struct Show
    {
        QScrollArea *s;
        ~Show() { s->show(); }
    } show{m_scroll};

    const auto result = m_connection.query(sql, params);
    // The rows come sorted by columns 9 and 10 of the query, XPos and YPos. addFieldEditor relies
    // on that order, since it places each field below the one before.
    for (std::size_t r = 0; r < result.rows.size(); ++r) {
        FieldRow row;
        row.infoId = result.value(r, u"Info_id"_s);
        row.typeId = result.value(r, u"id"_s).toInt();
        row.name = result.value(r, u"Name"_s).toString();
        row.fieldDataType = result.value(r, u"FieldDataType"_s).toInt();
        row.xPos = result.value(r, u"XPos"_s);
        row.customDictionaryId = result.value(r, u"CustomDictionary_id"_s);
        row.systemDictionary = result.value(r, u"SystemDictionary"_s);
        // Types 2 and 6 share IntValue, as a number and as a key of a system dictionary. An
        // unknown type keeps a null value and gets an empty text editor.
        switch (row.fieldDataType) {
        case 1:
            row.value = result.value(r, u"StringValue"_s);
            break;
        case 2:
        case 6:
            row.value = result.value(r, u"IntValue"_s);
            break;
        case 3:
            row.value = result.value(r, u"FloatValue"_s);
            break;
        case 4:
            row.value = result.value(r, u"DateValue"_s);
            break;
        case 5:
            row.value = result.value(r, u"DictValue_id"_s);
            break;
        default:
            break;
        }
        addFieldEditor(row);
    }

    const int top = scrollTop();
    if (Docked) {
        ArrangeEditors();
        return;
    }
    const int screen =
        ScreenHeight > 0 ? ScreenHeight : QGuiApplication::primaryScreen()->availableGeometry().height();
    const int scrollBar = style()->pixelMetric(QStyle::PM_ScrollBarExtent);
    int visible = m_contentHeight;
    int hostWidth = HostWidth;
    // Leaves 100 pixels of the screen free. With a screen of 900, a host of 300, a top of 32 and
    // 600 of content, 800 is less than 932, so 900 - 32 - 300 - 100 = 468 pixels stay visible and
    // the host grows wider by the scroll bar. With 400 of content all of it fits.
    if (screen - 100 < HostHeight + top + m_contentHeight) {
        visible = std::max(0, screen - top - HostHeight - 100);
        hostWidth += scrollBar;
    }
    // The content gives up the scroll bar's width when it is cut off, otherwise the bar would
    // cover its right edge and that part could not be reached with horizontal scrolling off.
    m_content->resize(FrameWidth -
                          (visible < m_contentHeight ? style()->pixelMetric(QStyle::PM_ScrollBarExtent) : 0),
                      m_contentHeight);
    m_scroll->setGeometry(0, top, FrameWidth, visible);
    resize(FrameWidth, visible + top + 5);
    if (HostForm)
        HostForm->resize(hostWidth, HostHeight + top + visible + scrollBar);
}

// Adds the caption, the editor and, for dictionary fields, a dots button, then moves the running
// position on for the next row. It must be called in the query's order, after LoadFields has reset
// the positions.
void TfmAddInfoInner::addFieldEditor(const FieldRow &row)
{
    int captionLeft = 0;
    int editLeft = Column1EditLeft - FrameLeft;
    int editTop = m_rowTop;
    auto *caption = new QLabel(row.name, m_content);
    if (Docked) {
        caption->adjustSize();
        captionLeft = lblSubjectType->x();
        caption->move(captionLeft, m_dockedTop);
        editLeft = edtSubjectType->x();
        editTop = m_dockedTop + caption->height() + 4;
        // Docked fields are stacked 42 pixels apart, caption above editor: the third starts at 84
        // and brings the content height to 126.
        m_contentHeight = std::max(m_contentHeight, m_dockedTop + 42);
        m_dockedTop += 42;
    } else {
        // A null or 1 in XPos means the first column, any other number the second.
        if (!row.xPos.isNull() && row.xPos.toInt() != 1) {
            captionLeft = Column2LabelLeft - FrameLeft;
            editLeft = Column2EditLeft - FrameLeft;
            // The first field of the second column starts again at the top, once. m_rowTop serves
            // both columns in turn, which works because the fields of the first are all placed by
            // then.
            if (!m_secondColumn) {
                m_secondColumn = true;
                m_rowTop = 2;
                editTop = m_rowTop;
            }
        }
        caption->setWordWrap(true);
        caption->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        caption->setGeometry(captionLeft, m_rowTop - 4, std::max(1, editLeft - captionLeft - 1), 29);
        // The taller of the two columns sets the content height. Rows are 28 apart, so the first
        // caption ends at 27 and the second at 55.
        m_contentHeight = std::max(m_contentHeight, caption->geometry().bottom() + 1);
        m_rowTop += 28;
    }

    QWidget *editor = nullptr;
    switch (row.fieldDataType) {
    case 2: {
        auto *spin = new QSpinBox(m_content);
        // The range has to come before the value, because a spin box clips to its range and starts
        // with 0 to 99.
        spin->setRange(std::numeric_limits<int>::min(), std::numeric_limits<int>::max());
        spin->setSpecialValueText(u" "_s);
        // An empty field shows blank and saves null: the minimum stands for "no value".
        spin->setValue(row.value.isNull() ? spin->minimum() : row.value.toInt());
        editor = spin;
        break;
    }
    case 3: {
        auto *spin = new QDoubleSpinBox(m_content);
        // The value is rounded to four decimals on setting: a stored 1.23456 shows, and is saved,
        // as 1.2346.
        spin->setDecimals(4);
        spin->setRange(-1e15, 1e15);
        spin->setSpecialValueText(u" "_s);
        spin->setValue(row.value.isNull() ? spin->minimum() : row.value.toDouble());
        editor = spin;
        break;
    }
    case 4: {
        auto *date = new TDateEdit(m_content);
        date->setCalendarPopup(true);
        // The minimum date stands for "no date" and shows blank. A stored text that can't be
        // parsed ends up there as well.
        date->setMinimumDate(QDate(1899, 12, 30));
        date->setSpecialValueText(u" "_s);
        const QDateTime stored = morvane::db::parseCanonicalDateTime(row.value.toString());
        date->setDate(stored.isValid() ? stored.date() : date->minimumDate());
        editor = date;
        break;
    }
    case 5:
    case 6: {
        auto *combo = new QComboBox(m_content);
        combo->setProperty("HelpKeyword", row.fieldDataType == 5 ? u"0"_s : u"1"_s);
        editor = combo;
        // A custom dictionary needs no registered lookup, so type 5 gets 0 just to pass the test
        // below. A system dictionary that is null or unknown gives a negative index and a warning,
        // and the list stays empty.
        const int index = row.fieldDataType == 6 ? FindLookupIndex(numberOr(row.systemDictionary, -1)) : 0;
        if (index < 0)
            MessageDlgEx(msg(u"System lookup not found. Possible, you need to upgrade version."_s), mtWarning,
                         {mbOK}, 0, mbOK);
        else
            fillList(combo, row);
        // Set after the list is filled, since findData searches the entries. A key that is not
        // among them gives -1, which leaves nothing selected.
        combo->setCurrentIndex(row.value.isNull() ? -1 : combo->findData(row.value.toInt()));
        break;
    }
    default: {
        // Says so when typing or pasting goes past the value's size.
        auto *text = new TDBTextEdit(m_content);
        text->setMaxLength(250);
        text->setText(row.value.toString());
        editor = text;
        break;
    }
    }
    // SaveValues reads these three back. The tooltip carries the id of the stored row, or 0 when
    // there is none yet, and so decides between update and insert; changing it for display would
    // break the save.
    editor->setProperty("Tag", row.typeId);
    editor->setProperty("FieldDataType", row.fieldDataType);
    editor->setToolTip(row.infoId.isNull() ? u"0"_s : QString::number(row.infoId.toLongLong()));
    editor->setGeometry(editLeft, editTop, 160, 21);
    m_editors.append(editor);
    // The handler holds a copy of the row, because the reference ends with this call. The editor
    // pointer stays good as long as the button lives, since LoadFields deletes both together.
    if (row.fieldDataType == 5 || row.fieldDataType == 6) {
        QToolButton *button = dotsButton(m_content);
        button->move(editor->geometry().right() + 1 + 3, editTop + 1);
        connect(button, &QToolButton::clicked, this,
                morvane::guarded([this, editor, row] { pickValue(editor, row); }));
        m_buttons.append(button);
    }
}

// Fills the combo with names as text and ids as data, so the key can be read from the current
// entry. Both kinds of dictionary leave the selection to the caller, as clear() drops it.
void TfmAddInfoInner::fillList(QWidget *editor, const FieldRow &row)
{
    auto *combo = qobject_cast<QComboBox *>(editor);
    if (!combo)
        return;
    combo->clear();
    if (row.fieldDataType == 5) {
        const auto values = m_connection.query(
            u"SELECT id, DictionaryValue FROM xr_CustomDictionaryValue WHERE CustomDictionary_id = :d "
            u"ORDER BY DictionaryValue"_s,
            {{u"d"_s, row.customDictionaryId}});
        for (std::size_t i = 0; i < values.rows.size(); ++i)
            combo->addItem(values.rows[i][1].toString(), values.rows[i][0]);
        return;
    }
    const int index = FindLookupIndex(numberOr(row.systemDictionary, -1));
    morvane::db::DataSet *list = index < 0 ? nullptr : SystemDictionary(index).dataset;
    if (!list)
        return;
    if (!list->isActive())
        list->open();
    const morvane::db::Field &id = list->field(u"id"_s);
    const morvane::db::Field &name = list->field(u"Name"_s);
    // Rows are read by number, which leaves the current record of this shared list out of it.
    for (int r = 0; r < list->rowCount(); ++r)
        combo->addItem(list->valueAt(r, name.index()).toString(), list->valueAt(r, id.index()));
}

void TfmAddInfoInner::pickValue(QWidget *editor, const FieldRow &row)
{
    auto *combo = qobject_cast<QComboBox *>(editor);
    if (!combo)
        return;
    int id = -1;
    if (row.fieldDataType == 5) {
        // The picker gets no filter of its own, so the values of this field's dictionary are
        // opened beforehand.
        if (dmAddInfo)
            dmAddInfo->OpenCustomDictionaryValues(row.customDictionaryId);
        id = PickDictionaryRecord(kCustomDictionaryValues, nullptr, {}, {}, true, false, false, 0);
    } else {
        const int index = FindLookupIndex(numberOr(row.systemDictionary, -1));
        if (index < 0)
            return;
        id = PickDictionaryRecord(numberOr(row.systemDictionary, -1), nullptr, {}, {}, true, false, false, 0);
    }
    // The pick may have added or renamed values: the list is read again either way.
    const QVariant kept = combo->currentData();
    // The current key was taken before this call, because refilling clears the combo. It is
    // selected again when nothing was picked, and if its entry has gone, findData gives -1 and the
    // field is empty.
    fillList(combo, row);
    combo->setCurrentIndex(combo->findData(id > 0 ? QVariant(id) : kept));
}

// Gives one entry per editor in the order of m_editors, empty ones included; SaveValues pairs the
// two lists by index. An editor at its minimum, or a combo without a selection, gives a null
// value.
void TfmAddInfoInner::GetValues(TAddInfoValues &values) const
{
    values.clear();
    for (QWidget *editor : m_editors) {
        TAddInfoValue value{editor->property("Tag").toInt(), {}};
        if (auto *text = qobject_cast<QLineEdit *>(editor))
            value.Value = text->text();
        else if (auto *spin = qobject_cast<QSpinBox *>(editor))
            value.Value = spin->value() == spin->minimum() ? QVariant() : QVariant(double(spin->value()));
        else if (auto *real = qobject_cast<QDoubleSpinBox *>(editor))
            value.Value = real->value() == real->minimum() ? QVariant() : QVariant(real->value());
        else if (auto *date = qobject_cast<QDateEdit *>(editor))
            value.Value = date->date() == date->minimumDate() ? QVariant() : QVariant(date->date());
        else if (auto *combo = qobject_cast<QComboBox *>(editor))
            value.Value = combo->currentIndex() < 0 ? QVariant() : combo->currentData();
        values.append(value);
    }
}

// Puts values back by type id, not by position, since the set of editors may differ after a change
// of type. Editors without a matching entry keep their contents, and entries without an editor are
// passed over.
void TfmAddInfoInner::SetValues(const TAddInfoValues &values)
{
    for (QWidget *editor : m_editors) {
        const int typeId = editor->property("Tag").toInt();
        const auto found = std::find_if(values.begin(), values.end(),
                                        [typeId](const TAddInfoValue &v) { return v.InfoType_id == typeId; });
        if (found == values.end())
            continue;
        const QVariant &v = found->Value;
        if (auto *text = qobject_cast<QLineEdit *>(editor))
            text->setText(v.toString());
        else if (auto *spin = qobject_cast<QSpinBox *>(editor))
            spin->setValue(v.isNull() ? spin->minimum() : int(v.toDouble()));
        else if (auto *real = qobject_cast<QDoubleSpinBox *>(editor))
            real->setValue(v.isNull() ? real->minimum() : v.toDouble());
        else if (auto *date = qobject_cast<QDateEdit *>(editor))
            date->setDate(v.isNull() ? date->minimumDate() : v.toDate());
        else if (auto *combo = qobject_cast<QComboBox *>(editor))
            combo->setCurrentIndex(v.isNull() ? -1 : combo->findData(v.toInt()));
    }
}

// Writes every editor's value in one transaction, empty ones as null. The row ids on the editors
// are not refreshed here, so LoadFields has to run before another save; otherwise fields inserted
// now would be inserted again.
void TfmAddInfoInner::SaveValues()
{
    checkTables();
    TAddInfoValues values;
    GetValues(values);
    morvane::db::Transaction transaction(m_connection);
    for (int i = 0; i < m_editors.size(); ++i) {
        QWidget *editor = m_editors[i];
        const int dataType = editor->property("FieldDataType").toInt();
        QVariant value = values[i].Value;
        if (dataType == 4 && !value.isNull())
            value = morvane::db::wallClock(value.toDate());
        QString column = u"StringValue"_s;
        if (dataType == 2 || dataType == 6) {
            column = u"IntValue"_s;
            // GetValues delivers spin box numbers as double, so they are turned back into whole
            // numbers for the integer column. Dictionary keys of type 6 take the same path.
            if (!value.isNull())
                value = qint64(value.toDouble());
        } else if (dataType == 3) {
            column = u"FloatValue"_s;
        } else if (dataType == 4) {
            column = u"DateValue"_s;
        } else if (dataType == 5) {
            column = u"DictValue_id"_s;
        }
        // A positive id names the stored row to update. The 0 of a field without a row leads to
        // the insert.
        const qint64 infoId = editor->toolTip().toLongLong();
        if (infoId > 0) {
            QString sql = u"UPDATE "_s + SubjInfoTable + u" SET "_s + column + u" = :v"_s;
            // A custom dictionary key is kept in both columns, as the profile tab does in
            // SetDictionaryValue. The one parameter :v fills both, so they can't differ.
            if (dataType == 5)
                sql += u", IntValue = :v"_s;
            m_connection.exec(sql + u" WHERE id = :id"_s, {{u"v"_s, value}, {u"id"_s, infoId}});
        } else {
            // ShowInEdit is not among the inserted columns; should it be null, the field still
            // appears at the next load, because the query counts null as shown.
            QString sql = u"INSERT INTO "_s + SubjInfoTable + u" (Subj_id, InfoType_id, "_s + column;
            sql += dataType == 5 ? u", IntValue) VALUES (:s, :t, :v, :v)"_s : u") VALUES (:s, :t, :v)"_s;
            m_connection.exec(sql, {{u"s"_s, SubjectId}, {u"t"_s, values[i].InfoType_id}, {u"v"_s, value}});
        }
    }
    // Reached only when all statements have run; an exception on the way leaves before the commit.
    transaction.commit();
}

// For hosts that change the type themselves. The given id holds where no open SubjectSource row
// supplies a type; where one does, LoadFields replaces it with the row's value.
void TfmAddInfoInner::SubjectTypeChanged(const QVariant &typeId)
{
    SubjectTypeId = typeId;
    LoadFields();
    if (OnTypeChange)
        OnTypeChange(this);
}
