/*
 * Lets the user put together a filter and gives it out as SQL or as saved text. PSCFltBld holds
 * the fields and conditions, PSCFltBox shows them for editing, and code that changes the builder
 * directly has to have the box rebuilt. Fields are told apart by tag: SetSection adds a section's
 * properties under negative tags, and AddLookupField adds lists whose datasets the frame owns.
 * LoadGroupFilter prepares the lookup fields before it reads the conditions stored with a group.
 * The buttons and menu then lead to OnApply, and GetFilterSql renders the conditions when asked.
 */
#include "FilterFrameTemplate.h"

#include "AtomicSave.h"
#include "ConnectionDataModule.h"
#include "DataSet.h"
#include "Field.h"
#include "FilterBox.h"
#include "LocalizedDialogs.h"
#include "ServiceRoutines.h"
#include "SystemDictionary.h"
#include "Translator.h"
#include "WebButton.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QListWidget>
#include <QMenu>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;
using morvane::i18n::msg;
namespace flt = morvane::filter;

namespace {

// Tags below 0 are kept in the hidden list plus 1000000.
constexpr int kNegativeTagOffset = 1000000;

// The returned function keeps the bare pointer and reads the rows anew on each call, so a reopened
// dataset delivers its new rows without a new reader. The dataset must outlive the field that
// holds the reader. A closed dataset, or one without the columns id and Name, gives an empty list.
std::function<std::vector<flt::LookupItem>()> readerOf(morvane::db::DataSet *list)
{
    return [list] {
        std::vector<flt::LookupItem> items;
        if (!list || !list->isActive())
            return items;
        const morvane::db::Field *id = list->findField(u"id"_s);
        const morvane::db::Field *name = list->findField(u"Name"_s);
        if (!id || !name)
            return items;
        for (int r = 0; r < list->rowCount(); ++r)
            items.push_back(
                {list->valueAt(r, id->index()).toLongLong(), list->valueAt(r, name->index()).toString()});
        return items;
    };
}

// The text is looked up on each call, so the box gets the current language whenever it asks again.
// An operator without a case gives an empty caption.
QString operatorCaption(flt::Operator op)
{
    using O = flt::Operator;
    switch (op) {
    case O::Contains:
        return msg(u"contains"_s);
    case O::BeginsWith:
        return msg(u"begins with"_s);
    case O::EndsWith:
        return msg(u"ends with"_s);
    case O::Equal:
        return msg(u"equal"_s);
    case O::NotContain:
        return msg(u"not contain"_s);
    case O::Empty:
        return msg(u"empty"_s);
    case O::NotEmpty:
        return msg(u"not empty"_s);
    case O::Between:
        return msg(u"between"_s);
    case O::More:
        return msg(u"more than"_s);
    case O::Less:
        return msg(u"less than"_s);
    case O::MoreOrEqual:
        return msg(u"more or equal"_s);
    case O::LessOrEqual:
        return msg(u"less or equal"_s);
    case O::NotEqual:
        return msg(u"not equal"_s);
    case O::In:
        return msg(u"in"_s);
    case O::NotIn:
        return msg(u"not in"_s);
    case O::OnDate:
        return msg(u"on date"_s);
    case O::Yesterday:
        return msg(u"yesterday"_s);
    case O::Today:
        return msg(u"today"_s);
    case O::Tomorrow:
        return msg(u"tomorrow"_s);
    case O::Last7Days:
        return msg(u"last 7 days"_s);
    case O::Next7Days:
        return msg(u"next 7 days"_s);
    case O::LastWeek:
        return msg(u"last week"_s);
    case O::ThisWeek:
        return msg(u"this week"_s);
    case O::NextWeek:
        return msg(u"next week"_s);
    case O::LastMonth:
        return msg(u"last month"_s);
    case O::ThisMonth:
        return msg(u"this month"_s);
    case O::NextMonth:
        return msg(u"next month"_s);
    }
    return {};
}

TWebStyleButton *makeButton(QWidget *panel, const QString &name, const QString &captionKey)
{
    auto *layout = new QHBoxLayout(panel);
    layout->setContentsMargins(2, 2, 2, 2);
    auto *button = new TWebStyleButton(panel);
    button->setObjectName(name);
    // The minimum width is set along with the text, so a longer translation is not cut off: a
    // caption 40 pixels wide gives at least 56.
    morvane::i18n::keepTranslated(button, captionKey, [button](const QString &caption) {
        button->setText(caption);
        button->setMinimumWidth(button->fontMetrics().horizontalAdvance(caption) + 16);
    });
    button->loaded();
    layout->addWidget(button);
    return button;
}

} // namespace

TfmFilterTemplate::TfmFilterTemplate(QWidget *owner, morvane::db::Connection *connection)
    : QFrame(owner), m_connection(connection)
{
    setObjectName(u"fmFilterTemplate"_s);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    PSCFltBox = new flt::FilterBox(PSCFltBld, this);
    PSCFltBox->setObjectName(u"PSCFltBox"_s);
    PSCFltBox->setOperatorCaption(operatorCaption);
    PSCFltBox->setJoinCaptions(msg(u"and"_s), msg(u"or"_s));
    PSCFltBox->setAddText(msg(u"<Click here to add condition>"_s));
    layout->addWidget(PSCFltBox, 1);

    Panel1 = new QWidget(this);
    Panel1->setObjectName(u"Panel1"_s);
    auto *buttons = new QHBoxLayout(Panel1);
    buttons->setContentsMargins(0, 0, 0, 0);
    pnlApply = new QWidget(Panel1);
    pnlSaveForGroup = new QWidget(Panel1);
    pnlSaveForGroup->setObjectName(u"pnlSaveForGroup"_s);
    pnlClear = new QWidget(Panel1);
    btnApply = makeButton(pnlApply, u"btnApply"_s, u"Apply"_s);
    btnApply->setDefault(true);
    btnSaveForGroup = makeButton(pnlSaveForGroup, u"btnSaveForGroup"_s, u"Save for group"_s);
    btnClear = makeButton(pnlClear, u"btnClear"_s, u"Clear"_s);
    buttons->addWidget(pnlApply);
    buttons->addWidget(pnlSaveForGroup);
    buttons->addWidget(pnlClear);
    buttons->addStretch(1);
    layout->addWidget(Panel1);
    // Nothing can be applied, saved or cleared yet; PSCFltBoxChange enables the buttons once the
    // user changes something.
    btnApply->setEnabled(false);
    btnSaveForGroup->setEnabled(false);
    btnClear->setEnabled(false);

    // Serves as a register, not as something to look at: it holds the tags of the lookup and
    // property fields, which hasTag searches to prevent duplicates.
    lbDataSet = new QListWidget(this);
    lbDataSet->setObjectName(u"lbDataSet"_s);
    lbDataSet->hide();

    PopupMenu = new QMenu(this);
    // Each action goes to the frame as well as to the menu, so its shortcut works while the focus
    // is anywhere inside the frame and the menu is closed. With a null slot the caller connects
    // the action itself, here to the filter box.
    const auto action = [this](const char16_t *name, const char16_t *caption, const QKeySequence &keys,
                               void (TfmFilterTemplate::*slot)()) {
        QAction *a = PopupMenu->addAction(QString());
        morvane::i18n::translatedText(a, QString::fromUtf16(caption));
        a->setObjectName(QString::fromUtf16(name));
        a->setShortcut(keys);
        a->setShortcutContext(Qt::WidgetWithChildrenShortcut);
        if (slot)
            connect(a, &QAction::triggered, this, slot);
        addAction(a);
        return a;
    };
    Refreshlookups1 = action(u"Refreshlookups1", u"Refresh lookups", QKeySequence(Qt::CTRL | Qt::Key_R),
                             &TfmFilterTemplate::Refreshlookups1Click);
    Refreshproperties1 =
        action(u"Refreshproperties1", u"Refresh properties", QKeySequence(Qt::ALT | Qt::Key_R),
               &TfmFilterTemplate::Refreshproperties1Click);
    PopupMenu->addSeparator();
    Delete1 = action(u"Delete1", u"Delete", QKeySequence(Qt::Key_Delete), nullptr);
    connect(Delete1, &QAction::triggered, PSCFltBox, &flt::FilterBox::deleteCurrent);
    Clear1 =
        action(u"Clear1", u"Clear", QKeySequence(Qt::CTRL | Qt::Key_Delete), &TfmFilterTemplate::Clear1Click);
    PopupMenu->addSeparator();
    Ident1 = action(u"Ident1", u"-> Ident", QKeySequence(Qt::CTRL | Qt::Key_Right), nullptr);
    connect(Ident1, &QAction::triggered, PSCFltBox, &flt::FilterBox::indent);
    Outdent1 = action(u"Outdent1", u"<- Outdent", QKeySequence(Qt::CTRL | Qt::Key_Left), nullptr);
    connect(Outdent1, &QAction::triggered, PSCFltBox, &flt::FilterBox::outdent);
    PopupMenu->addSeparator();
    Savetomemory1 =
        action(u"Savetomemory1", u"Save to memory", QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_S), nullptr);
    connect(Savetomemory1, &QAction::triggered, PSCFltBox, &flt::FilterBox::saveToMemory);
    Loadfrommemory1 = action(u"Loadfrommemory1", u"Load from memory",
                             QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_L), nullptr);
    connect(Loadfrommemory1, &QAction::triggered, PSCFltBox, &flt::FilterBox::loadFromMemory);
    PSCFltBox->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(PSCFltBox, &QWidget::customContextMenuRequested, this,
            [this](const QPoint &at) { PopupMenu->popup(PSCFltBox->mapToGlobal(at)); });

    // Only prepared here; SetSection supplies the connection and the DataType parameter and opens
    // it.
    cdAddInfoType = new morvane::db::DataSet(this);
    cdAddInfoType->setObjectName(u"cdAddInfoType"_s);
    cdAddInfoType->setSql(
        u"select id, Name, Code, DataType, FieldDataType, CustomDictionary_id, SystemDictionary, "
        u"'1' as Checked from xr_AddInfoType where DataType = :DataType order by id"_s);

    connect(PSCFltBox, &flt::FilterBox::changed, this, &TfmFilterTemplate::PSCFltBoxChange);
    connect(&morvane::i18n::translator(), &morvane::i18n::Translator::languageChanged, this,
            &TfmFilterTemplate::retranslate);
    connect(btnApply, &QAbstractButton::clicked, this, &TfmFilterTemplate::btnApplyClick);
    connect(btnSaveForGroup, &QAbstractButton::clicked, this, &TfmFilterTemplate::btnSaveForGroupClick);
    connect(btnClear, &QAbstractButton::clicked, this, &TfmFilterTemplate::Clear1Click);
}

TfmFilterTemplate::~TfmFilterTemplate() = default;

// The captions are kept as functions, not as text, so calling them again gives the new language.
// Both the builder's field and its entry in the hidden list are updated.
void TfmFilterTemplate::retranslate()
{
    for (const auto &[tag, caption] : m_captions) {
        const QString text = caption();
        PSCFltBld.setFieldCaption(tag, text);
        const int stored = tag < 0 ? tag + kNegativeTagOffset : tag;
        for (int i = 0; i < lbDataSet->count(); ++i)
            if (lbDataSet->item(i)->data(Qt::UserRole).toInt() == stored)
                lbDataSet->item(i)->setText(text);
    }
    PSCFltBox->setJoinCaptions(msg(u"and"_s), msg(u"or"_s));
    // Rebuilds the rows, with the new operator and field captions too.
    PSCFltBox->setAddText(msg(u"<Click here to add condition>"_s));
}

// The field is not entered in lbDataSet, so hasTag does not find it, and the box is not rebuilt
// here. Call this before a step that rebuilds it, such as LoadGroupFilter.
void TfmFilterTemplate::AddField(flt::Field field, const QString &captionKey)
{
    field.caption = msg(captionKey);
    m_captions[field.tag] = morvane::i18n::translation(captionKey);
    PSCFltBld.addField(std::move(field));
}

// Without a connection of its own the frame uses the application's shared one.
morvane::db::Connection &TfmFilterTemplate::connection() const
{
    return m_connection ? *m_connection : dmConnection->ADOConnection();
}

// Compares in the stored form: tag -7 is looked for as 999993, tag 12 as 12.
bool TfmFilterTemplate::hasTag(int tag) const
{
    const int stored = tag < 0 ? tag + kNegativeTagOffset : tag;
    for (int i = 0; i < lbDataSet->count(); ++i)
        if (lbDataSet->item(i)->data(Qt::UserRole).toInt() == stored)
            return true;
    return false;
}

void TfmFilterTemplate::addListEntry(const QString &caption, int tag)
{
    auto *item = new QListWidgetItem(caption, lbDataSet);
    item->setData(Qt::UserRole, tag < 0 ? tag + kNegativeTagOffset : tag);
}

// Replaces the property fields with those of the given section and can be called repeatedly. The
// conditions are left alone; those whose field has gone are dropped later by GetFilterSql. An
// unknown section throws before anything has changed.
void TfmFilterTemplate::SetSection(int sectionCode, const QString &keyFieldName, const QString &infoTable)
{
    // Only the sections' own tables may stand in the sub-queries.
    const auto subject = flt::knownSubject(keyFieldName, infoTable);
    if (!subject)
        throw flt::FilterError("unknown filter section " + (keyFieldName + u' ' + infoTable).toStdString());
    // Refreshproperties1Click passes these very members by reference, so the arguments must not be
    // read after this point.
    InfoTable = subject->infoTable;
    KeyFieldName = subject->keyField;
    SectionCode = sectionCode;
    PSCFltBld.setSubject(*subject);
    cdAddInfoType->setConnection(&connection());
    // Closed and opened again so that the query runs with the new section code.
    cdAddInfoType->close();
    cdAddInfoType->setParam(u"DataType"_s, sectionCode);
    cdAddInfoType->open();

    // The property fields of a former call go; the descendants' lookup fields stay.
    for (auto it = m_lookupQueries.begin(); it != m_lookupQueries.end();)
        it = it->first < 0 ? m_lookupQueries.erase(it) : std::next(it);
    // Runs backwards because taking an item out shifts those behind it. Stored values above 500000
    // count as properties: 999993, from tag -7, goes, while a lookup field's 12 stays. This holds
    // as long as property ids stay below 500000 and the other tags do not exceed it.
    for (int i = lbDataSet->count() - 1; i >= 0; --i) {
        const int stored = lbDataSet->item(i)->data(Qt::UserRole).toInt();
        if (stored > kNegativeTagOffset / 2)
            delete lbDataSet->takeItem(i);
    }
    // The readers of these fields may point at datasets freed just above, so the fields must be
    // gone before the box is rebuilt.
    PSCFltBld.removeFieldsIf([](const flt::Field &f) { return f.tag < 0; });
    std::erase_if(m_captions, [](const auto &caption) { return caption.first < 0; });

    for (cdAddInfoType->first(); !cdAddInfoType->eof(); cdAddInfoType->next()) {
        const qint64 id = cdAddInfoType->field(u"id"_s).value().toLongLong();
        // The negated id keeps properties apart from the descendants' positive tags: property 7
        // gets tag -7.
        const int tag = int(-id);
        if (hasTag(tag))
            continue;
        const int dataType = cdAddInfoType->field(u"FieldDataType"_s).asInteger();
        flt::Field f;
        const QString propertyName = cdAddInfoType->field(u"Name"_s).asString();
        // The name is captured by value, because the dataset moves on to other records while the
        // caption is still needed by retranslate.
        m_captions[tag] = [propertyName] { return msg(u"Property:"_s) + u' ' + propertyName; };
        f.caption = m_captions[tag]();
        // The code between percent signs serves as both name and column: a property with the code
        // Color becomes %Color%.
        f.name = u'%' + cdAddInfoType->field(u"Code"_s).asString() + u'%';
        f.column = f.name;
        f.tag = tag;
        f.propertyTypeId = id;
        f.propertyDataType = dataType;
        switch (dataType) {
        case 1:
            f.category = flt::Category::Text;
            break;
        case 2:
        case 3:
            f.category = flt::Category::Number;
            break;
        case 4:
            f.category = flt::Category::Date;
            break;
        case 5: {
            // The reader gets the bare pointer while m_lookupQueries takes ownership below. Moving
            // the unique_ptr does not move the dataset, so the pointer stays valid until the map
            // entry is erased.
            auto list = std::make_unique<morvane::db::DataSet>();
            list->setConnection(&connection());
            list->setSql(u"Select id, DictionaryValue as Name from xr_CustomDictionaryValue "
                         u"where CustomDictionary_id = :CustomDictionary_id"_s);
            list->setParam(u"CustomDictionary_id"_s, cdAddInfoType->field(u"CustomDictionary_id"_s).value());
            list->open();
            f.category = flt::Category::ExtLookup;
            f.lookup = readerOf(list.get());
            m_lookupQueries[tag] = std::move(list);
            break;
        }
        case 6: {
            const int index = FindLookupIndex(cdAddInfoType->field(u"SystemDictionary"_s).asInteger());
            // A missing system dictionary ends the whole loop, not just this property. The fields
            // added so far stay and are shown by the rebuild; the remaining properties are not
            // read.
            if (index < 0 || !SystemDictionary(index).dataset) {
                MessageDlgEx(msg(u"System lookup not found. Possible, you need to upgrade version."_s),
                             mtWarning, {mbOK}, 0, mbOK);
                PSCFltBox->rebuild();
                return;
            }
            f.category = flt::Category::ExtLookup;
            f.lookup = readerOf(SystemDictionary(index).dataset); // the main window's list, not ours
            break;
        }
        default:
            // Continues the loop over the records, so a property of another type gets no field.
            continue;
        }
        // f is empty after the move, so the caption for the list is taken back from the builder.
        PSCFltBld.addField(std::move(f));
        addListEntry(PSCFltBld.fieldByTag(tag)->caption, tag);
    }
    PSCFltBox->rebuild();
}

// The query has to return the columns id and Name, which the reader looks for. A tag already
// listed makes the call do nothing, not even run the query, so AddLookupFields can be run for
// every group.
void TfmFilterTemplate::AddLookupField(const QString &sql, const QString &fieldName, const QString &tableName,
                                       int tag, const QString &captionKey, const morvane::db::Params &params)
{
    if (hasTag(tag))
        return;
    auto list = std::make_unique<morvane::db::DataSet>();
    list->setConnection(&connection());
    list->setSql(sql);
    for (auto it = params.begin(); it != params.end(); ++it)
        list->setParam(it.key(), it.value());
    list->open();
    flt::Field f;
    const QString caption = msg(captionKey);
    m_captions[tag] = morvane::i18n::translation(captionKey);
    f.caption = caption;
    f.table = tableName;
    f.column = fieldName;
    // Table c and column City_id give the name c.City_id; without a table the column name stands
    // alone.
    f.name = tableName.isEmpty() ? fieldName : tableName + u'.' + fieldName;
    f.category = flt::Category::ExtLookup;
    f.tag = tag;
    f.lookup = readerOf(list.get());
    PSCFltBld.addField(std::move(f));
    m_lookupQueries[tag] = std::move(list);
    addListEntry(caption, tag);
    PSCFltBox->rebuild();
}

void TfmFilterTemplate::ReplaceFilterTemplate(const QString &key, const QString &templ,
                                              const QString &isNullTemplate, const QString &isNotNullTemplate)
{
    PSCFltBld.setTemplate(key, {templ, isNullTemplate, isNotNullTemplate});
}

void TfmFilterTemplate::ApplyFilterTemplates()
{
    // Properties are rendered as sub-queries on the information table by the builder itself.
}

void TfmFilterTemplate::AddLookupFields() {}

// Works on a copy of the builder, so conditions left out of the SQL remain in the editor. The text
// is also kept in FilterText, but without the rest of the returned condition.
flt::SqlCondition TfmFilterTemplate::GetFilterSql()
{
    ApplyFilterTemplates();
    // A condition whose field went away (a property removed since) is left out.
    flt::FilterBuilder valid = PSCFltBld;
    std::erase_if(valid.conditions, [&](const flt::Condition &c) {
        // check returns the reason a condition cannot be used, or an empty string when it can.
        const QString why = valid.check(c);
        if (!why.isEmpty())
            qWarning("filter condition left out: %s", qUtf8Printable(why));
        return !why.isEmpty();
    });
    flt::SqlCondition sql = valid.render();
    FilterText = sql.text;
    return sql;
}

// A missing or null flag counts as 0. The group must be filtered and not a root; then an
// administrator may save, and others only into their own private group. With isPrivate 1 and
// Owner_id 7, user 7 may save, while user 8 needs to be an administrator.
bool TfmFilterTemplate::saveForGroupAllowed() const
{
    if (!GroupDataSet || !GroupDataSet->isActive() || GroupDataSet->isEmpty())
        return false;
    const auto flag = [this](const char16_t *name) {
        const morvane::db::Field *f = GroupDataSet->findField(QString::fromUtf16(name));
        return f && !f->isNull() ? f->asInteger() : 0;
    };
    if (flag(u"isRoot") == 1 || flag(u"isFiltered") != 1)
        return false;
    return CurrentUserIsAdmin || (flag(u"isPrivate") == 1 && flag(u"Owner_id") == CurrentUserId);
}

// Apply is enabled even with no conditions left, because removing the last one is also a change to
// apply.
void TfmFilterTemplate::PSCFltBoxChange()
{
    btnClear->setEnabled(!PSCFltBld.conditions.empty());
    btnApply->setEnabled(true);
    btnSaveForGroup->setEnabled(saveForGroupAllowed());
}

void TfmFilterTemplate::btnApplyClick()
{
    if (!OnApply)
        return;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // The destructor puts the cursor back on every way out, including an exception from OnApply.
    struct Restore
    {
        ~Restore() { QApplication::restoreOverrideCursor(); }
    } restore;
    OnApply();
}

// Stores the conditions in the group's record first and applies them afterwards. Without an open
// group dataset it only applies.
void TfmFilterTemplate::btnSaveForGroupClick()
{
    if (GroupDataSet && GroupDataSet->isActive()) {
        GroupDataSet->edit();
        try {
            GroupDataSet->field(u"Filter"_s).setValue(QString::fromUtf8(PSCFltBld.save()));
        } catch (...) {
            // Ends the edit even though the value was not set; the exception then goes on to the
            // caller, so the filter is not applied.
            GroupDataSet->post();
            btnSaveForGroup->setEnabled(false);
            throw;
        }
        GroupDataSet->post();
        btnSaveForGroup->setEnabled(false);
    }
    btnApplyClick();
}

// Clearing takes effect at once, without waiting for Apply.
void TfmFilterTemplate::Clear1Click()
{
    PSCFltBox->clear();
    btnClear->setEnabled(false);
    if (OnApply)
        OnApply();
}

// Reruns only the queries this frame owns; the system dictionaries used by properties are not in
// the map and keep their rows. The datasets are reopened in place, so the readers' pointers stay
// valid. The entry under tag 0 is skipped.
void TfmFilterTemplate::Refreshlookups1Click()
{
    for (auto &[tag, list] : m_lookupQueries)
        if (tag != 0) {
            list->close();
            list->open();
        }
    PSCFltBox->rebuild();
}

void TfmFilterTemplate::Refreshproperties1Click()
{
    SetSection(SectionCode, KeyFieldName, InfoTable);
}

// Brings the editor in line with the group dataset's current record. Without an open, non-empty
// dataset the conditions stay as they are and only the fields, the box and the buttons are
// refreshed.
void TfmFilterTemplate::LoadGroupFilter()
{
    // The lookup fields and templates first, so a stored set can name them.
    AddLookupFields();
    ApplyFilterTemplates();
    if (GroupDataSet && GroupDataSet->isActive() && !GroupDataSet->isEmpty()) {
        const QVariant id = GroupDataSet->field(u"id"_s).value();
        const morvane::db::Field *filteredField = GroupDataSet->findField(u"isFiltered"_s);
        const bool filtered = filteredField && !filteredField->isNull() && filteredField->asInteger() == 1;
        // On a change of group the conditions are dropped only if the filtered state differs too.
        // Going from one unfiltered group to another keeps what the user entered; going from a
        // filtered group to an unfiltered one clears it.
        if (id != CurrentGroupId) {
            if (filtered != CurrentGroupFiltered)
                PSCFltBld.conditions.clear();
            CurrentGroupId = id;
            CurrentGroupFiltered = filtered;
        }
        const morvane::db::Field *root = GroupDataSet->findField(u"isRoot"_s);
        const bool isRoot = root && !root->isNull() && root->asInteger() == 1;
        const morvane::db::Field *stored = GroupDataSet->findField(u"Filter"_s);
        // Only a filtered group that is not a root loads its stored conditions. Text that cannot
        // be read is logged and does not stop the group from opening.
        if (!isRoot && filtered && stored && !stored->isNull()) {
            QString why;
            if (!PSCFltBld.load(stored->asString().toUtf8(), &why))
                qWarning("filter of group %s ignored: %s", qUtf8Printable(id.toString()),
                         qUtf8Printable(why));
        }
    }
    PSCFltBox->rebuild();
    // Set after the rebuild: what was just loaded is the starting point, so Apply and Save for
    // group wait for the user's next change.
    btnClear->setEnabled(!PSCFltBld.conditions.empty());
    btnSaveForGroup->setEnabled(false);
    btnApply->setEnabled(false);
}

// The folder Logs lies beside the executable; only the path is built here, and SaveToFile creates
// the folder when needed.
QString TfmFilterTemplate::LastFilterFile(const QString &name)
{
    return QCoreApplication::applicationDirPath() + u"/Logs/"_s + name;
}

// Creates missing folders first. The result is that of the save itself, which gets error for its
// reason.
bool TfmFilterTemplate::SaveToFile(const QString &fileName, QString *error) const
{
    QDir().mkpath(QFileInfo(fileName).absolutePath());
    return morvane::files::saveAtomically(fileName, PSCFltBld.save(), error);
}

// False both when the file cannot be opened and when its content is rejected; only the second is
// logged. OnApply is not called here, so applying the loaded conditions is left to the caller.
bool TfmFilterTemplate::LoadFromFile(const QString &fileName)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    QString why;
    if (!PSCFltBld.load(file.readAll(), &why)) {
        qWarning("filter file %s ignored: %s", qUtf8Printable(fileName), qUtf8Printable(why));
        return false;
    }
    PSCFltBox->rebuild();
    btnClear->setEnabled(!PSCFltBld.conditions.empty());
    return true;
}
