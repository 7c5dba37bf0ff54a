/*
 * Shows a builder's conditions as a scrollable column of editable rows and writes edits straight
 * back into them. rebuild() makes the rows through makeRow(), which takes its value editors from
 * makeValueEditor() or, for list operators, from makeListEditor(). Signal handlers hold a
 * condition's index and finish in edited(), which rebuilds the rows when their shape has changed
 * and then emits changed(). Code that adds or removes conditions must therefore rebuild, or the
 * held indexes point at the wrong ones. The same index is stored as the "conditionRow" property,
 * by which eventFilter() finds the row to make current.
 */
#include "FilterBox.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDateTimeEdit>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QTimeEdit>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace morvane::filter {

namespace {

constexpr int kIndentWidth = 20;
const QColor kLinkColor(0x2A, 0x60, 0xB0);      // 11558954 as BGR
const QColor kSelectionColor(0xD7, 0xD8, 0xFF); // 16766935 as BGR

// The starting value of a newly added slot. Its type has to suit the category, since the editors
// convert from it; a lookup starts on its first item's id, or on 0 when it offers none.
QVariant defaultValue(const Field &field)
{
    switch (field.category) {
    case Category::Text:
    case Category::Memo:
        return QString();
    case Category::Number:
        return qint64(0);
    case Category::Date:
        return QDate::currentDate();
    case Category::DateTime:
        return QDateTime(QDate::currentDate(), QTime(0, 0), Qt::UTC);
    case Category::Time:
        return QTime(0, 0);
    case Category::Boolean:
        return true;
    case Category::Lookup:
    case Category::ExtLookup: {
        const auto items = field.lookup ? field.lookup() : std::vector<LookupItem>{};
        return qint64(items.empty() ? 0 : items.front().id);
    }
    case Category::Unknown:
        return {};
    }
    return {};
}

// The values an operator takes, keeping those that are there.
void fitValues(Condition &c, const Field &field)
{
    // A negative arity marks an operator that takes a list of any length, so its values are left
    // alone. Otherwise the list is cut or filled from the end: going from two values to one keeps
    // the first, going from one to two adds a default.
    const int arity = operatorArity(c.op);
    if (arity < 0)
        return;
    while (c.values.size() > arity)
        c.values.removeLast();
    while (c.values.size() < arity)
        c.values.append(defaultValue(field));
    // OnDate compares whole days and is edited with a date-only widget, so a time carried over
    // from another operator is dropped here.
    if (c.op == Operator::OnDate && c.values.front().typeId() == QMetaType::QDateTime)
        c.values.front() = c.values.front().toDateTime().date();
}

// Sorts pointers, leaving the builder's own order as it is; fields with equal captions stay in
// that order. The pointers lead into the builder's field list and must not be kept beyond a change
// to it.
std::vector<const Field *> sortedFields(const FilterBuilder &builder)
{
    std::vector<const Field *> fields;
    for (const Field &f : builder.fields())
        fields.push_back(&f);
    std::stable_sort(fields.begin(), fields.end(), [](const Field *a, const Field *b) {
        return a->caption.localeAwareCompare(b->caption) < 0;
    });
    return fields;
}

} // namespace

// Turns typed text into a value of the category; an invalid QVariant means the text cannot be
// used, and callers then keep the former value. Text is returned with its spaces. Date and time
// categories come out invalid here because their editors do their own conversion.
QVariant parseValue(Category category, const QString &text)
{
    const QString t = text.trimmed();
    bool ok = false;
    switch (category) {
    case Category::Text:
    case Category::Memo:
        return text;
    case Category::Number: {
        // Integers are tried first, so large ones are not rounded through a double. Otherwise a
        // comma counts as the decimal point: "12" gives the integer 12 and "3,5" gives 3.5.
        if (const qint64 i = t.toLongLong(&ok); ok)
            return i;
        const double d = QLocale::c().toDouble(QString(t).replace(u',', u'.'), &ok);
        return ok ? QVariant(d) : QVariant();
    }
    case Category::Lookup:
    case Category::ExtLookup: {
        const qint64 i = t.toLongLong(&ok);
        return ok ? QVariant(i) : QVariant();
    }
    default:
        return {};
    }
}

FilterBox::FilterBox(FilterBuilder &builder, QWidget *parent)
    : QScrollArea(parent), m_builder(builder), m_addText(u"<Click here to add condition>"_s)
{
    setWidgetResizable(true);
    setFocusPolicy(Qt::StrongFocus);
    rebuild();
}

void FilterBox::setAddText(const QString &text)
{
    m_addText = text;
    rebuild();
}

QString FilterBox::operatorCaption(Operator op) const
{
    return m_operatorCaption ? m_operatorCaption(op) : operatorName(op);
}

// Clamps the index to the existing conditions, -1 standing for none: with three conditions, 7
// becomes 2. Nothing is repainted when the result equals m_current, so a caller with freshly made
// rows has to change m_current first, as rebuild() does.
void FilterBox::setCurrent(int index)
{
    const int count = int(m_builder.conditions.size());
    index = count == 0 ? -1 : std::clamp(index, 0, count - 1);
    if (index == m_current)
        return;
    m_current = index;
    // The layout also holds the "add" link, which lacks the property, and a stretch, whose
    // widget() is null; both are passed over.
    for (int i = 0; i < m_layout->count(); ++i)
        if (QWidget *row = m_layout->itemAt(i)->widget(); row && row->property("conditionRow").isValid()) {
            QPalette p = row->palette();
            p.setColor(QPalette::Window, row->property("conditionRow").toInt() == m_current
                                             ? kSelectionColor
                                             : palette().color(QPalette::Base));
            row->setPalette(p);
        }
}

void FilterBox::rebuild()
{
    auto *rows = new QWidget;
    m_layout = new QVBoxLayout(rows);
    m_layout->setContentsMargins(2, 2, 2, 2);
    m_layout->setSpacing(1);
    for (int i = 0; i < int(m_builder.conditions.size()); ++i)
        m_layout->addWidget(makeRow(i));
    // The caption is escaped because the label renders rich text: the default one has angle
    // brackets and would otherwise be taken for a tag.
    auto *add = new QLabel(
        u"<a href=\"add\" style=\"color:%1\">%2</a>"_s.arg(kLinkColor.name(), m_addText.toHtmlEscaped()));
    add->setObjectName(u"addCondition"_s);
    connect(add, &QLabel::linkActivated, this, [this] { addCondition(); });
    m_layout->addWidget(add);
    m_layout->addStretch(1);
    // The former rows go later: the editor whose signal asked for the rebuild is one of them.
    if (QWidget *former = takeWidget()) {
        former->hide();
        former->deleteLater();
    }
    // setWidget() deletes a widget that is still installed, so the former one had to be taken out
    // above for deleteLater() to have its effect.
    setWidget(rows);
    m_rows = rows;
    const int keep = m_current;
    // -2 is a value setCurrent() never arrives at, so the call below cannot return early and the
    // new rows get their colours. A negative former index asks for row 0, which ends as -1 again
    // if there are no conditions.
    m_current = -2;
    setCurrent(keep < 0 ? 0 : keep);
}

// Builds one row from the condition as it is now. The handlers look the condition up by index each
// time, because a reference into the vector would dangle once conditions are added or erased.
QWidget *FilterBox::makeRow(int index)
{
    Condition &c = m_builder.conditions[std::size_t(index)];
    auto *row = new QWidget;
    row->setProperty("conditionRow", index);
    row->setAutoFillBackground(true);
    row->installEventFilter(this);
    // The value goes on a line of its own under field and operator: in the panel's narrow default
    // width the three side by side push the value out of sight.
    auto *lines = new QVBoxLayout(row);
    // Nesting is shown by the left margin alone: level 0 starts at 2 pixels, level 2 at 42.
    lines->setContentsMargins(2 + kIndentWidth * c.level, 1, 2, 1);
    lines->setSpacing(1);
    auto *h = new QHBoxLayout;
    lines->addLayout(h);

    auto *join = new QComboBox;
    join->addItem(m_joinCaptions.value(0));
    join->addItem(m_joinCaptions.value(1));
    // Entry 0 is And and entry 1 is Or; the handler below relies on the same order.
    join->setCurrentIndex(c.join == Join::And ? 0 : 1);
    QSizePolicy keepPlace = join->sizePolicy(); // rows stay aligned although the first has no join
    keepPlace.setRetainSizeWhenHidden(true);
    join->setSizePolicy(keepPlace);
    join->setVisible(index > 0);
    join->setObjectName(u"join"_s);
    connect(join, &QComboBox::activated, this, [this, index](int i) {
        m_builder.conditions[std::size_t(index)].join = i == 0 ? Join::And : Join::Or;
        edited(false);
    });
    h->addWidget(join);

    auto *field = new QComboBox;
    field->setObjectName(u"field"_s);
    for (const Field *f : sortedFields(m_builder))
        field->addItem(f->caption, f->name);
    // A field the builder does not know gives -1, which leaves the box blank. The row then ends
    // after this box, and choosing a field brings the rest back through the rebuild.
    field->setCurrentIndex(field->findData(c.field));
    connect(field, &QComboBox::activated, this, [this, index, field](int i) {
        Condition &cc = m_builder.conditions[std::size_t(index)];
        cc.field = field->itemData(i).toString();
        const Field *f = m_builder.field(cc.field);
        // The former operator may not exist for the new field and the former values may have
        // another type, so both start afresh: the first operator offered, with default values. The
        // list of operators must not be empty.
        cc.op = m_builder.operatorsFor(*f).front();
        cc.values.clear();
        fitValues(cc, *f);
        edited(true);
    });
    h->addWidget(field);

    const Field *f = m_builder.field(c.field);
    if (!f) {
        h->addStretch(1);
        return row;
    }
    auto *op = new QComboBox;
    op->setObjectName(u"operator"_s);
    for (Operator o : m_builder.operatorsFor(*f))
        op->addItem(operatorCaption(o), int(o));
    op->setCurrentIndex(op->findData(int(c.op)));
    connect(op, &QComboBox::activated, this, [this, index, op](int i) {
        Condition &cc = m_builder.conditions[std::size_t(index)];
        // Read before the operator is overwritten. Values carry over between two operators of
        // fixed arity or between two list operators, but are cleared when the kind changes, as the
        // two kinds use them differently.
        const bool wasList = operatorArity(cc.op) < 0;
        cc.op = Operator(op->itemData(i).toInt());
        if (wasList != (operatorArity(cc.op) < 0))
            cc.values.clear();
        fitValues(cc, *m_builder.field(cc.field));
        // A rebuild is needed because the number and kind of value editors depend on the operator.
        edited(true);
    });
    h->addWidget(op);

    // Long captions shorten rather than widen the row past the panel.
    for (QComboBox *box : {field, op}) {
        box->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
        box->setMinimumContentsLength(6);
        box->setSizePolicy(QSizePolicy::Expanding, box->sizePolicy().verticalPolicy());
    }
    h = new QHBoxLayout;
    lines->addLayout(h);
    const int arity = operatorArity(c.op);
    if (arity < 0) {
        h->addWidget(makeListEditor(index, *f), 1);
    } else {
        for (int v = 0; v < arity; ++v) {
            if (v > 0)
                h->addWidget(new QLabel(u"и"_s));
            h->addWidget(makeValueEditor(index, v, *f), 1);
        }
        // An operator without values leaves the second line empty, and the stretch fills it.
        if (arity == 0)
            h->addStretch(1);
    }
    return row;
}

QWidget *FilterBox::makeValueEditor(int index, int valueIndex, const Field &field)
{
    // Shared by the editors below to store slot valueIndex of the condition. A slot that no longer
    // exists is ignored rather than created, and the rows are not rebuilt, so the editor keeps its
    // focus and cursor while the user types.
    const auto set = [this, index, valueIndex](const QVariant &value) {
        auto &values = m_builder.conditions[std::size_t(index)].values;
        if (valueIndex < values.size())
            values[valueIndex] = value;
        edited(false);
    };
    const Condition &c = m_builder.conditions[std::size_t(index)];
    // A missing slot reads as an invalid QVariant, so the editor opens with its type's empty or
    // default content.
    const QVariant value = c.values.value(valueIndex);
    QWidget *editor = nullptr;
    switch (field.category) {
    case Category::Text:
    case Category::Memo:
    case Category::Number: {
        auto *e = new QLineEdit(value.toString());
        const Category category = field.category;
        // textEdited comes from the user's typing and not from setText(). Text that does not parse
        // turns red and is not stored: after "12" is changed to "12x", the condition still holds
        // 12.
        connect(e, &QLineEdit::textEdited, this, [set, category, e](const QString &text) {
            const QVariant v = parseValue(category, text);
            e->setStyleSheet(v.isValid() ? QString() : u"color: red"_s);
            if (v.isValid())
                set(v);
        });
        editor = e;
        break;
    }
    case Category::Date: {
        auto *e = new QDateEdit(value.toDate());
        e->setCalendarPopup(true);
        e->setDisplayFormat(u"MM/dd/yyyy"_s);
        connect(e, &QDateEdit::dateChanged, this, [set](const QDate &d) { set(d); });
        editor = e;
        break;
    }
    case Category::DateTime:
        if (c.op == Operator::OnDate) {
            auto *e = new QDateEdit(value.toDate());
            e->setCalendarPopup(true);
            e->setDisplayFormat(u"MM/dd/yyyy"_s);
            connect(e, &QDateEdit::dateChanged, this, [set](const QDate &d) { set(d); });
            editor = e;
        } else {
            auto *e = new QDateTimeEdit(value.toDateTime().toUTC().date());
            // The editor gets the bare date and time without their UTC mark, and the handler puts
            // the mark back. A stored 09:30 is thus shown and saved as 09:30, whatever the local
            // zone.
            e->setDateTime(QDateTime(value.toDateTime().toUTC().date(), value.toDateTime().toUTC().time()));
            e->setCalendarPopup(true);
            e->setDisplayFormat(u"MM/dd/yyyy HH:mm"_s);
            connect(e, &QDateTimeEdit::dateTimeChanged, this,
                    [set](const QDateTime &dt) { set(QDateTime(dt.date(), dt.time(), Qt::UTC)); });
            editor = e;
        }
        break;
    case Category::Time: {
        auto *e = new QTimeEdit(value.toTime());
        e->setDisplayFormat(u"HH:mm"_s);
        connect(e, &QTimeEdit::timeChanged, this, [set](const QTime &t) { set(t); });
        editor = e;
        break;
    }
    case Category::Boolean: {
        auto *e = new QCheckBox;
        e->setChecked(value.toBool());
        connect(e, &QCheckBox::toggled, this, [set](bool on) { set(on); });
        editor = e;
        break;
    }
    case Category::Lookup:
    case Category::ExtLookup: {
        auto *e = new QComboBox;
        if (field.lookup)
            for (const LookupItem &item : field.lookup())
                e->addItem(item.name, item.id);
        // An id that the lookup no longer offers leaves the box blank; the condition keeps it
        // until the user picks an item.
        e->setCurrentIndex(e->findData(value.toLongLong()));
        connect(e, &QComboBox::activated, this, [set, e](int i) { set(e->itemData(i).toLongLong()); });
        editor = e;
        break;
    }
    case Category::Unknown:
        // An empty label stands in, since the steps after the switch need a widget.
        editor = new QLabel;
        break;
    }
    editor->setObjectName(u"value"_s + QString::number(valueIndex));
    // Together with the property set next, this lets a click or focus in the editor make its row
    // the current one.
    editor->installEventFilter(this);
    editor->setProperty("conditionRow", index);
    return editor;
}

// Edits the values of a list operator, which may be any number: lookups get a menu of checkable
// items, the other categories a line of text separated by semicolons. Both replace the condition's
// whole list on a change.
QWidget *FilterBox::makeListEditor(int index, const Field &field)
{
    const Condition &c = m_builder.conditions[std::size_t(index)];
    QWidget *editor = nullptr;
    if (field.category == Category::Lookup || field.category == Category::ExtLookup) {
        auto *button = new QToolButton;
        button->setPopupMode(QToolButton::InstantPopup);
        auto *menu = new QMenu(button);
        QStringList names;
        if (field.lookup)
            for (const LookupItem &item : field.lookup()) {
                QAction *a = menu->addAction(item.name);
                a->setCheckable(true);
                a->setData(item.id);
                // The list may hold an id in the item's own type or as a plain int, so both forms
                // are looked for.
                a->setChecked(c.values.contains(QVariant(item.id)) ||
                              c.values.contains(QVariant(int(item.id))));
                if (a->isChecked())
                    names << item.name;
            }
        button->setMenu(menu);
        button->setText(u'(' + names.join(u", "_s) + u')');
        // Collects the list anew from the checks, so ids come out in menu order, not in the order
        // of clicking. The button's text is updated by hand because the row is not rebuilt.
        connect(menu, &QMenu::triggered, this, [this, index, menu, button] {
            QVariantList ids;
            QStringList shown;
            for (QAction *a : menu->actions())
                if (a->isChecked()) {
                    ids << a->data().toLongLong();
                    shown << a->text();
                }
            m_builder.conditions[std::size_t(index)].values = ids;
            button->setText(u'(' + shown.join(u", "_s) + u')');
            edited(false);
        });
        editor = button;
    } else {
        QStringList items;
        for (const QVariant &v : c.values)
            items << (v.typeId() == QMetaType::QDate ? v.toDate().toString(u"yyyy-MM-dd"_s) : v.toString());
        auto *e = new QLineEdit(items.join(u"; "_s));
        e->setPlaceholderText(u"a; b; c"_s);
        const Category category = field.category;
        // The list is stored as a whole or not at all. For numbers, "1; 2,5" gives 1 and 2.5,
        // while "1; x" turns red and leaves the former list in place. Empty parts are skipped, so
        // a trailing semicolon does no harm while typing.
        connect(e, &QLineEdit::textEdited, this, [this, index, category, e](const QString &text) {
            QVariantList values;
            bool ok = true;
            for (const QString &part : text.split(u';', Qt::SkipEmptyParts)) {
                QVariant v;
                if (category == Category::Date)
                    v = QDate::fromString(part.trimmed(), u"yyyy-MM-dd"_s);
                else if (category == Category::DateTime)
                    v = QDateTime(QDate::fromString(part.trimmed(), u"yyyy-MM-dd"_s), QTime(0, 0), Qt::UTC);
                else if (category == Category::Time)
                    v = QTime::fromString(part.trimmed(), u"HH:mm"_s);
                else
                    v = parseValue(category, category == Category::Text ? part.trimmed() : part);
                // A QVariant holding a failed date or time still reports isValid(), as it has a
                // type, so those are judged by their content and just the other categories by the
                // variant itself.
                const bool valid = (v.typeId() == QMetaType::QDate && v.toDate().isValid()) ||
                                   (v.typeId() == QMetaType::QDateTime && v.toDateTime().isValid()) ||
                                   (v.typeId() == QMetaType::QTime && v.toTime().isValid()) ||
                                   (v.isValid() && category != Category::Date &&
                                    category != Category::DateTime && category != Category::Time);
                if (!valid)
                    ok = false;
                else
                    values << v;
            }
            e->setStyleSheet(ok ? QString() : u"color: red"_s);
            if (ok) {
                m_builder.conditions[std::size_t(index)].values = values;
                edited(false);
            }
        });
        editor = e;
    }
    editor->setObjectName(u"values"_s);
    editor->installEventFilter(this);
    editor->setProperty("conditionRow", index);
    return editor;
}

// Rows are rebuilt when their number, nesting or editors have changed, and left alone after an
// edit in place. The signal comes last, so listeners find rows and conditions in agreement.
void FilterBox::edited(bool rebuildRows)
{
    if (rebuildRows)
        rebuild();
    emit changed();
}

// Watches without consuming: the row is made current, and the event goes on to the base class and
// then to the widget it was meant for.
bool FilterBox::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::FocusIn || event->type() == QEvent::MouseButtonPress) {
        const QVariant row = watched->property("conditionRow");
        if (row.isValid())
            setCurrent(row.toInt());
    }
    return QScrollArea::eventFilter(watched, event);
}

void FilterBox::addCondition()
{
    const auto fields = sortedFields(m_builder);
    if (fields.empty())
        return;
    Condition c;
    c.field = fields.front()->name;
    c.op = m_builder.operatorsFor(*fields.front()).front();
    // A new condition joins the group of the last one by taking over its level.
    if (!m_builder.conditions.empty())
        c.level = m_builder.conditions.back().level;
    fitValues(c, *fields.front());
    m_builder.conditions.push_back(c);
    // Set before the rebuild, which selects the row m_current names, so the new condition becomes
    // the current one.
    m_current = int(m_builder.conditions.size()) - 1;
    edited(true);
}

void FilterBox::deleteCurrent()
{
    if (m_current < 0 || m_current >= int(m_builder.conditions.size()))
        return;
    // m_current stays as it is, so the condition that followed becomes current. After the last of
    // three is removed, index 2 is clamped to 1 by the rebuild.
    m_builder.conditions.erase(m_builder.conditions.begin() + m_current);
    edited(true);
}

void FilterBox::clear()
{
    m_builder.conditions.clear();
    m_current = -1;
    edited(true);
}

void FilterBox::indent()
{
    if (m_current <= 0) // the first condition has nothing to nest under
        return;
    Condition &c = m_builder.conditions[std::size_t(m_current)];
    // A condition may be at most one level deeper than the one before it: under a condition of
    // level 0, the first call raises 0 to 1 and the second does nothing.
    if (c.level > m_builder.conditions[std::size_t(m_current - 1)].level)
        return;
    ++c.level;
    edited(true);
}

void FilterBox::outdent()
{
    // The index is tested first because it is -1 when there are no conditions; level 0 is the
    // outermost.
    if (m_current < 0 || m_builder.conditions[std::size_t(m_current)].level == 0)
        return;
    --m_builder.conditions[std::size_t(m_current)].level;
    edited(true);
}

void FilterBox::saveToMemory()
{
    m_memory = m_builder.save();
}

bool FilterBox::loadFromMemory()
{
    // Empty memory is refused before load() is tried. On either failure the rows are not rebuilt
    // and changed() is not emitted.
    if (m_memory.isEmpty() || !m_builder.load(m_memory))
        return false;
    // The conditions may differ in number and kind from those shown, so the rows are made anew and
    // the current index is clamped to the new count.
    edited(true);
    return true;
}

} // namespace morvane::filter
