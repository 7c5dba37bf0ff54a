/*
 * Ties Qt input widgets to one field of a data set: text, dates, lookups, memos, numbers, check
 * boxes and pick lists, along with a small calculator. The bound editors share one pattern: the
 * binding calls readField through onRead to show the field, and the user's input goes back through
 * edited, with an empty text written as null. Qt signals that also fire on changes made by code
 * need care, so some editors compare before they set or raise a flag while they refill. Amounts
 * pass through Money, so that calculator and editor agree on four decimals.
 */
#include "DBEditors.h"

#include "DataSet.h"
#include "DateFormat.h"
#include "LocalizedDialogs.h"
#include "ServiceRoutines.h"
#include "Translator.h"

#include <QCalendarWidget>
#include <QClipboard>
#include <QGridLayout>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLocale>
#include <QRegularExpressionValidator>
#include <QStyle>
#include <QTimer>
#include <QToolButton>

#include <limits>
#include <optional>

using morvane::db::DataSet;
using morvane::db::DataSource;
using morvane::db::Field;
using morvane::db::FieldType;
using morvane::db::Money;

namespace {
// Dates before this one read as "no date".
const QDate kNoDate(1899, 12, 30);
} // namespace

// Builds two strings from the part of the setting before the first semicolon: a Qt input mask, and
// a list with one character per editor position, 9 where the setting has a 9 and x elsewhere. "+7
// (999) 000" gives the mask "+7 (000) 000;_" and the list "xxxx999xxxxx".
TPhoneMask PhoneEditorMask(const QString &settingMask)
{
    TPhoneMask out;
    const QString pattern = settingMask.section(u';', 0, 0);
    const QString qtSpecial = QStringLiteral("AaNnXx90Dd#HhBb><!{}[]\\");
    for (qsizetype i = 0; i < pattern.size(); ++i) {
        const QChar c = pattern[i];
        // These marks take up no position, so they must add nothing to either string.
        if (c == u'!' || c == u'<' || c == u'>')
            continue;
        QChar literal = c;
        // A backslash makes the next character a literal; one at the very end stands for itself.
        if (c == u'\\' && i + 1 < pattern.size()) {
            literal = pattern[++i];
        } else if (c == u'0' || c == u'9' || c == u'#') {
            // In a Qt mask 0 is a digit that may be missing, so a half-typed number stays
            // editable; the list remembers which digits came from a 9.
            out.editorMask += u'0';
            out.required += c == u'9' ? u'9' : u'x';
            continue;
        } else if (QStringLiteral("LlAaCc").contains(c)) {
            out.editorMask += u'x';
            out.required += u'x';
            continue;
        }
        // A literal that Qt would read as a mask character needs a backslash, such as the 9 in
        // "\9".
        if (qtSpecial.contains(literal))
            out.editorMask += u'\\';
        out.editorMask += literal;
        out.required += u'x';
    }
    // An empty mask gets no blank character, since SetPhoneMask takes an empty string to mean no
    // mask.
    if (!out.editorMask.isEmpty())
        out.editorMask += QStringLiteral(";_");
    return out;
}

TDBTextEdit::TDBTextEdit(QWidget *parent) : QLineEdit(parent), TDBEditor(this)
{
    DataBinding().onRead = [this] { readField(); };
    // textEdited comes only from the user, so the setText in readField is not written back to the
    // field.
    connect(this, &QLineEdit::textEdited, this, [this](const QString &text) {
        DataBinding().edited(text.isEmpty() ? QVariant() : QVariant(text));
    });
    connect(this, &QLineEdit::inputRejected, this, &TDBTextEdit::inputRefused);
    readField();
}

void TDBTextEdit::SetPhoneMask(const QString &settingMask)
{
    m_phone = true;
    const TPhoneMask mask = PhoneEditorMask(settingMask);
    m_required = mask.required;
    setInputMask(mask.editorMask);
    // Without a mask, a validator limits the box to digits and the usual phone signs; with one,
    // the mask alone decides and an earlier validator is removed.
    if (mask.editorMask.isEmpty()) {
        static const QRegularExpression number(QStringLiteral("[0-9 +\\-().,/#*]*"));
        if (!validator())
            setValidator(new QRegularExpressionValidator(number, this));
    } else if (validator()) {
        delete validator();
    }
}

bool TDBTextEdit::FillsPhoneMask() const
{
    if (m_required.isEmpty() || text().trimmed().isEmpty())
        return true;
    // displayText keeps the blanks of positions not yet typed, so its characters line up with
    // m_required; text would close the gaps.
    return PhoneMatchesMask(displayText(), m_required);
}

void TDBTextEdit::keyPressEvent(QKeyEvent *event)
{
    // QLineEdit emits inputRejected from inside its key handler, so the text of the key has to be
    // stored before the call for inputRefused to find it.
    m_keyText = event->matches(QKeySequence::Paste) ? QGuiApplication::clipboard()->text() : event->text();
    m_inKey = true;
    QLineEdit::keyPressEvent(event);
    m_inKey = false;
}

void TDBTextEdit::inputRefused()
{
    // Once while the editor has the focus: a held key or the letters of a phrase are refused again
    // and again.
    if (m_warned)
        return;
    // What was refused: a key's text, or a paste from the menu; a deletion key refuses nothing.
    const QString input = m_inKey ? m_keyText : QGuiApplication::clipboard()->text();
    if (input.isEmpty())
        return;
    QString why;
    // Fullness is tested before letters. With an input mask the length comes from the mask, so no
    // limit is reported.
    if (maxLength() > 0 && text().size() >= maxLength() && inputMask().isEmpty())
        why = morvane::i18n::msgFormat(QStringLiteral("msgTextTooLong"), maxLength());
    else if (m_phone && std::any_of(input.begin(), input.end(), [](QChar c) { return c.isLetter(); }))
        why = morvane::i18n::msg(QStringLiteral("msgPhoneDigitsOnly"));
    // Other refusals stay silent and leave m_warned alone, so a later one with a known reason is
    // still told.
    if (why.isEmpty())
        return;
    m_warned = true;
    // Delayed until the key event is over, because the message box is modal and takes the focus.
    QTimer::singleShot(0, this, [why] { MessageDlgEx(why, mtWarning, {mbOK}, 0, mbOK); });
}

void TDBTextEdit::readField()
{
    const Field *f = DataBinding().field();
    // The column's size; a field without one keeps the limit its dialog gave.
    if (f && f->size() > 0)
        setMaxLength(f->size());
    const QString text = f ? f->asString() : QString();
    // Setting an equal text again would move the cursor and drop the undo history while the user
    // types.
    if (text != this->text()) {
        setText(text);
        m_warned = false; // another value: its refusals are told again
    }
    // Unbound, it edits its own text.
    if (DataBinding().dataSource())
        setReadOnly(!DataBinding().canModify());
}

void TDBTextEdit::focusInEvent(QFocusEvent *event)
{
    m_warned = false;
    QLineEdit::focusInEvent(event);
}

TDateEdit::TDateEdit(QWidget *parent) : QDateEdit(parent)
{
    setDisplayFormat(morvane::i18n::numericDateFormat(locale()));
}

// Reads the text position by position against the display format. With dd.MM.yyyy, "31.04."
// followed by blanks is impossible at once, as April has 30 days, while "29.02." has to wait for
// its year.
bool TDateEdit::IsImpossibleDate(const QString &text) const
{
    const QString form = displayFormat();
    if (text.size() != form.size())
        return false;
    QString day, month, year;
    for (qsizetype i = 0; i < form.size(); ++i) {
        const QChar part = form[i];
        if (part != u'd' && part != u'M' && part != u'y') {
            // Another character where the format has a separator means that the text is not in
            // this form, so it is not judged.
            if (text[i] != part)
                return false;
            continue;
        }
        if (!text[i].isDigit())
            continue; // not typed yet
        (part == u'd' ? day : part == u'M' ? month : year) += text[i];
    }
    // A day and month that no year has (31.02, 31.04, a month 13) are impossible before the year is typed.
    if (day.size() < 2 || month.size() < 2)
        return false;
    const int d = day.toInt();
    const int m = month.toInt();
    // 2000 is a leap year, so 29 February passes here and is judged by the line below once four
    // digits of the year are there.
    if (m < 1 || m > 12 || d < 1 || d > QDate(2000, m, 1).daysInMonth())
        return true;
    return year.size() == 4 && !QDate(year.toInt(), m, d).isValid();
}

QValidator::State TDateEdit::validate(QString &input, int &pos) const
{
    // Kept as typed, not moved to the month's last day: it is refused instead.
    if (IsImpossibleDate(input))
        return QValidator::Intermediate;
    return QDateEdit::validate(input, pos);
}

void TDateEdit::fixup(QString &input) const
{
    // QDateEdit would correct the text by itself; an impossible date must stay as typed until
    // refuse can quote it.
    if (!IsImpossibleDate(input))
        QDateEdit::fixup(input);
}

void TDateEdit::focusInEvent(QFocusEvent *event)
{
    // The date that refuse goes back to.
    m_entered = date();
    QDateEdit::focusInEvent(event);
}

void TDateEdit::focusOutEvent(QFocusEvent *event)
{
    // Read before the base call, which may replace the typed text when the focus leaves.
    const QString typed = text();
    QDateEdit::focusOutEvent(event);
    if (IsImpossibleDate(typed))
        refuse(typed);
}

void TDateEdit::keyPressEvent(QKeyEvent *event)
{
    // Enter makes the base take over the text and perhaps change it, so the text from before the
    // key is judged as well.
    const QString before = text();
    QDateEdit::keyPressEvent(event);
    // Refused at the key that makes the date impossible (the month of a 31st, the year of a 29th of
    // February), whichever part the user types next.
    if (const QString typed = text(); IsImpossibleDate(typed))
        refuse(typed);
    else if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && IsImpossibleDate(before))
        refuse(before);
}

void TDateEdit::refuse(const QString &typed)
{
    // The parts typed before the date became impossible may have gone in already: the date the
    // editor had when it was entered comes back, shown again even where its value did not change.
    setDate(m_entered.isValid() ? m_entered : date());
    if (IsImpossibleDate(text()))
        lineEdit()->setText(textFromDateTime(dateTime()));
    // Shown after the current key or focus event, as the box takes the focus itself; the typed
    // text is copied for it.
    QTimer::singleShot(0, this, [typed] {
        MessageDlgEx(morvane::i18n::msgFormat(QStringLiteral("msgNoSuchDate"), typed), mtWarning, {mbOK}, 0,
                     mbOK);
    });
}

TDBDateEdit::TDBDateEdit(QWidget *parent) : TDateEdit(parent), TDBEditor(this)
{
    setCalendarPopup(true);
    // A QDateEdit cannot be empty. Its minimum date therefore stands for "no date", and Qt shows
    // the special text, a blank, at the minimum.
    setMinimumDate(kNoDate);
    setSpecialValueText(QStringLiteral(" "));
    DataBinding().onRead = [this] { readField(); };
    connect(this, &QDateEdit::dateChanged, this, [this](const QDate &date) {
        // Comes for setDate in readField too; a null field is shown as kNoDate and so goes back as
        // null, not as a date in 1899.
        DataBinding().edited(date <= kNoDate ? QVariant() : QVariant(morvane::db::wallClock(date)));
    });
    readField();
}

void TDBDateEdit::keyPressEvent(QKeyEvent *event)
{
    // An empty box has no parts to type into: the first digit starts from today, on its first part.
    const QString typed = event->text();
    // Today is put in before the base sees the key, so the digit lands in the first part of a full
    // date.
    if (!isReadOnly() && date() <= kNoDate && !typed.isEmpty() && typed.front().isDigit()) {
        setDate(QDate::currentDate());
        setSelectedSection(sectionAt(0));
    }
    TDateEdit::keyPressEvent(event);
    // After the base call, since a key can open the calendar there.
    showTodayIfEmpty();
}

void TDBDateEdit::mousePressEvent(QMouseEvent *event)
{
    TDateEdit::mousePressEvent(event);
    showTodayIfEmpty();
}

void TDBDateEdit::showTodayIfEmpty()
{
    // The calendar of an empty box would open on the empty date's month, a century back.
    QCalendarWidget *calendar = calendarWidget();
    if (date() <= kNoDate && calendar && calendar->isVisible()) {
        const QDate today = QDate::currentDate();
        // Only the page turns; the box stays empty until a day is picked.
        calendar->setCurrentPage(today.year(), today.month());
    }
}

void TDBDateEdit::readField()
{
    const Field *f = DataBinding().field();
    const QDate date = f && !f->isNull() ? f->asDateTime().date() : QDate();
    setDate(date.isValid() ? date : kNoDate);
    setReadOnly(!DataBinding().canModify());
}

TDBLookupComboBox::TDBLookupComboBox(QWidget *parent)
    : QComboBox(parent), TDBEditor(this), m_listSource(new DataSource(this))
{
    DataBinding().onRead = [this] { readField(); };
    connect(m_listSource, &DataSource::dataSetChanged, this, &TDBLookupComboBox::rebuildList);
    connect(m_listSource, &DataSource::rowInserted, this, &TDBLookupComboBox::rebuildList);
    connect(m_listSource, &DataSource::rowRemoved, this, &TDBLookupComboBox::rebuildList);
    connect(m_listSource, &DataSource::rowChanged, this, &TDBLookupComboBox::rebuildList);
    connect(this, &QComboBox::currentIndexChanged, this, [this](int index) {
        // currentIndexChanged also fires when code fills or moves the list, hence the flag. Index
        // -1 is not written, so a key missing from the list does not wipe the field.
        if (!m_rebuilding && index >= 0)
            DataBinding().edited(itemData(index));
    });
}

void TDBLookupComboBox::SetListSource(DataSet *list, const QString &keyField, const QString &listField)
{
    // Both names are set before the data set, whose signals can already rebuild the list. The call
    // at the end covers the same data set with other fields.
    m_keyField = keyField;
    m_listField = listField;
    m_listSource->setDataSet(list);
    rebuildList();
}

QVariant TDBLookupComboBox::KeyValue() const
{
    return currentIndex() >= 0 ? itemData(currentIndex()) : QVariant();
}

void TDBLookupComboBox::rebuildList()
{
    // clear changes the current index, and the first item added to an empty box becomes current;
    // without the flag that would write the first key into the field.
    m_rebuilding = true;
    clear();
    const DataSet *list = m_listSource->dataSet();
    const Field *key = list && list->isActive() ? list->findField(m_keyField) : nullptr;
    const Field *shown = list && list->isActive() ? list->findField(m_listField) : nullptr;
    // A closed list or an unknown field name leaves the box empty.
    if (key && shown) {
        for (int row = 0; row < list->rowCount(); ++row)
            addItem(list->valueAt(row, shown->index()).toString(), list->valueAt(row, key->index()));
    }
    m_rebuilding = false;
    readField();
}

void TDBLookupComboBox::readField()
{
    const Field *f = DataBinding().field();
    int index = -1;
    if (f && !f->isNull()) {
        const QVariant value = f->value();
        // The first row with an equal key wins. A null field or a key not in the list shows no
        // selection.
        for (int i = 0; i < count() && index < 0; ++i) {
            if (itemData(i) == value)
                index = i;
        }
    }
    m_rebuilding = true;
    setCurrentIndex(index);
    m_rebuilding = false;
    // setEnabled calls changeEvent before it returns; the flag tells it that the change follows
    // the field and not the form.
    m_followingField = true;
    setEnabled(m_allowed && DataBinding().canModify());
    m_followingField = false;
}

void TDBLookupComboBox::changeEvent(QEvent *event)
{
    // Remembers whether the form itself switched the box off. Qt sets WA_ForceDisabled for a
    // setEnabled(false) on this widget but not for a disabled parent, so a parent's state is not
    // taken for the form's wish. Without m_allowed the next readField would enable a box that the
    // form had disabled.
    if (event->type() == QEvent::EnabledChange && !m_followingField)
        m_allowed = !testAttribute(Qt::WA_ForceDisabled);
    QComboBox::changeEvent(event);
}

TDBMemo::TDBMemo(QWidget *parent) : QPlainTextEdit(parent), TDBEditor(this)
{
    DataBinding().onRead = [this] { readField(); };
    connect(this, &QPlainTextEdit::textChanged, this, [this] {
        const QString text = toPlainText();
        DataBinding().edited(text.isEmpty() ? QVariant() : QVariant(text));
    });
    readField();
}

void TDBMemo::readField()
{
    const Field *f = DataBinding().field();
    const QString text = f ? f->asString() : QString();
    // textChanged fires for setPlainText too, so an equal text is left alone; this also keeps the
    // cursor in place while typing.
    if (text != toPlainText())
        setPlainText(text);
    setReadOnly(!DataBinding().canModify());
}

TDBSpinEdit::TDBSpinEdit(QWidget *parent) : QDoubleSpinBox(parent), TDBEditor(this)
{
    // The default range of a QDoubleSpinBox ends at 99.99, far too low for amounts.
    setRange(-1e12, 1e12);
    DataBinding().onRead = [this] { readField(); };
    connect(this, &QDoubleSpinBox::valueChanged, this, [this](double value) {
        // The value is written in the field's own type: rounded to a whole number, as Money, or as
        // a plain double.
        const Field *f = DataBinding().field();
        if (f && f->dataType() == FieldType::Integer)
            DataBinding().edited(QVariant(qRound64(value)));
        else if (f && f->dataType() == FieldType::Currency)
            DataBinding().edited(morvane::db::Money::fromDouble(value).toVariant()); // four decimals shown
        else
            DataBinding().edited(value);
    });
    readField();
}

void TDBSpinEdit::readField()
{
    const Field *f = DataBinding().field();
    const FieldType type = f ? f->dataType() : FieldType::Unknown;
    // Set before the value, because the spin box rounds to its decimals: 1.2345 put in with two
    // would be kept as 1.23.
    setDecimals(type == FieldType::Integer ? 0 : type == FieldType::Currency ? 4 : 2);
    setValue(f && !f->isNull() ? f->asFloat() : 0.0);
    // A spin box always has a number, so null is held as 0 with the text cleared; this must follow
    // setValue, which writes the text.
    if (!f || f->isNull())
        lineEdit()->clear();
    setReadOnly(!DataBinding().canModify());
}

TDBCheckBox::TDBCheckBox(QWidget *parent) : QCheckBox(parent), TDBEditor(this)
{
    DataBinding().onRead = [this] { readField(); };
    // clicked comes from the user and not from setChecked, so readField writes nothing back.
    connect(this, &QCheckBox::clicked, this, [this](bool checked) { DataBinding().edited(checked ? 1 : 0); });
    readField();
}

void TDBCheckBox::readField()
{
    const Field *f = DataBinding().field();
    setChecked(f && !f->isNull() && f->asBoolean());
    // A check box has no read-only mode, so it is disabled instead.
    setEnabled(DataBinding().canModify());
}

namespace {

const int kIntegerDigits = 14; // what Money holds with four decimals
const int kDecimals = 4;

// "12.5000" -> "12.5", "3.0000" -> "3".
QString plainNumber(const Money &value)
{
    QString text = value.toString(kDecimals);
    // Zeros are cut only behind a point; "100" must keep its own.
    if (text.contains(u'.')) {
        while (text.endsWith(u'0'))
            text.chop(1);
        if (text.endsWith(u'.'))
            text.chop(1);
    }
    return text == QStringLiteral("-0") ? QStringLiteral("0") : text;
}

// Text typed by the user: point or comma, spaces (the Russian group separator) ignored.
std::optional<Money> parseNumber(QString text)
{
    // The no-break space counts as a space too, so "1 234,5" pasted with it can still be read.
    text.removeIf([](QChar c) { return c.isSpace(); });
    // A sign or point alone is a number just begun and reads as no value.
    if (text.isEmpty() || text == u"-" || text == u"." || text == u"," || text == u"-." || text == u"-,")
        return std::nullopt;
    return Money::tryParse(text);
}

QString localNumber(const Money &value)
{
    QString text = plainNumber(value);
    // No group separators are added: 12.5 becomes "12,5" under a Russian locale, and parseNumber
    // reads it back.
    return text.replace(u'.', QLocale().decimalPoint());
}

} // namespace

void TCalculator::SetValue(const QString &number)
{
    *this = TCalculator();
    // Text that is not a number leaves the calculator as new.
    if (const auto value = parseNumber(number))
        m_entry = plainNumber(*value);
}

QString TCalculator::Display() const
{
    return m_error ? QStringLiteral("Error") : m_entry;
}

// Joins the accumulator and the entry by the pending operator; with none pending the entry becomes
// the accumulator. Work goes strictly from left to right: 2 + 3 * 4 gives 5 at the second operator
// and 20 at the end.
void TCalculator::apply()
{
    const auto operand = parseNumber(m_entry);
    const Money b = operand.value_or(Money());
    try {
        switch (m_pending.unicode()) {
        case u'+':
            m_accumulator = m_accumulator + b;
            break;
        case u'-':
            m_accumulator = m_accumulator - b;
            break;
        case u'*':
            m_accumulator = m_accumulator * b;
            break;
        case u'/':
            m_accumulator = m_accumulator / b;
            break;
        default:
            m_accumulator = b;
        }
        m_entry = plainNumber(m_accumulator);
    } catch (const std::exception &) {
        // An exception from Money leaves the accumulator and the entry unchanged; Display shows
        // the error until C, a digit or a point starts afresh.
        m_error = true;
    }
}

void TCalculator::Press(QChar key)
{
    if (key == u'C' || (m_error && (key.isDigit() || key == u'.' || key == u','))) {
        *this = TCalculator();
        if (key == u'C')
            return;
    }
    if (m_error)
        return;
    if (key.isDigit() || key == u'.' || key == u',') {
        // The first key after an operator or a result starts a new number instead of adding to the
        // one shown.
        if (m_newEntry) {
            m_entry = QStringLiteral("0");
            m_newEntry = false;
        }
        if (!key.isDigit()) {
            if (!m_entry.contains(u'.'))
                m_entry += u'.';
            return;
        }
        // Up to 4 digits fit behind the point and 14 before it, where the sign is not counted:
        // "-12" has two. A digit beyond the limit is ignored.
        const qsizetype point = m_entry.indexOf(u'.');
        const qsizetype digits =
            point >= 0 ? m_entry.size() - point - 1 : m_entry.size() - m_entry.startsWith(u'-');
        if (digits >= (point >= 0 ? kDecimals : kIntegerDigits))
            return;
        // A leading zero is replaced, so 0 and then 5 gives "5". "-0" is left when "-0.5" is cut
        // back, and it keeps its sign: "-5".
        if (m_entry == u"0")
            m_entry = key;
        else if (m_entry == u"-0")
            m_entry = QStringLiteral("-") + key;
        else
            m_entry += key;
        return;
    }
    switch (key.unicode()) {
    case u'~':
        if (m_entry.startsWith(u'-'))
            m_entry.remove(0, 1);
        else if (m_entry != u"0")
            m_entry.prepend(u'-');
        // The number with its new sign counts as typed, so the next operator uses it.
        m_newEntry = false;
        break;
    case u'<':
        // A finished result is not cut digit by digit.
        if (m_newEntry)
            break;
        m_entry.chop(1);
        if (m_entry.isEmpty() || m_entry == u"-")
            m_entry = QStringLiteral("0");
        break;
    case u'+':
    case u'-':
    case u'*':
    case u'/':
        // A second operator in a row only replaces the first: 5 + * 2 = gives 10. With none
        // pending, as after =, the number shown is taken as the left side.
        if (!m_newEntry || m_pending.isNull())
            apply();
        m_pending = key;
        m_newEntry = true;
        break;
    case u'=':
        // Without a second number the one shown is used twice: 5 + = gives 10.
        apply();
        m_pending = QChar();
        m_newEntry = true;
        break;
    default:
        break;
    }
}

TCalculatorPopup::TCalculatorPopup(QWidget *parent) : QFrame(parent, Qt::Popup)
{
    setFrameShape(QFrame::Box);
    auto *grid = new QGridLayout(this);
    grid->setContentsMargins(4, 4, 4, 4);
    grid->setSpacing(2);
    m_display = new QLineEdit(this);
    m_display->setReadOnly(true);
    m_display->setAlignment(Qt::AlignRight);
    // Neither the display nor the buttons take the focus, so typed keys reach keyPressEvent of the
    // popup itself.
    m_display->setFocusPolicy(Qt::NoFocus);
    grid->addWidget(m_display, 0, 0, 1, 4);
    // Caption, key, row, column.
    const struct
    {
        const char16_t *caption;
        char16_t key;
        int row, column;
    } keys[] = {{u"C", u'C', 1, 0}, {u"\u2190", u'<', 1, 1}, {u"\u00B1", u'~', 1, 2}, {u"/", u'/', 1, 3},
                {u"7", u'7', 2, 0}, {u"8", u'8', 2, 1},      {u"9", u'9', 2, 2},      {u"*", u'*', 2, 3},
                {u"4", u'4', 3, 0}, {u"5", u'5', 3, 1},      {u"6", u'6', 3, 2},      {u"-", u'-', 3, 3},
                {u"1", u'1', 4, 0}, {u"2", u'2', 4, 1},      {u"3", u'3', 4, 2},      {u"+", u'+', 4, 3},
                {u"0", u'0', 5, 0}, {u".", u'.', 5, 1},      {u"=", u'=', 5, 2}};
    for (const auto &k : keys) {
        auto *button = new QToolButton(this);
        button->setText(QString::fromUtf16(k.caption));
        button->setFocusPolicy(Qt::NoFocus);
        button->setMinimumSize(28, 24);
        const QChar key(k.key);
        connect(button, &QToolButton::clicked, this, [this, key] { Press(key); });
        grid->addWidget(button, k.row, k.column, 1, k.key == u'=' ? 2 : 1);
    }
}

void TCalculatorPopup::Start(const QString &number)
{
    m_calculator.SetValue(number);
    m_display->setText(m_calculator.Display());
}

void TCalculatorPopup::Press(QChar key)
{
    m_calculator.Press(key);
    m_display->setText(m_calculator.Display());
    // On an error the popup stays open with the error in view. It hides before it reports, so
    // takeResult can bring the focus back to the editor.
    if (key == u'=' && !m_calculator.HasError()) {
        hide();
        emit accepted(m_calculator.Display());
    }
}

void TCalculatorPopup::keyPressEvent(QKeyEvent *event)
{
    switch (event->key()) {
    case Qt::Key_Escape:
        // Closes without accepted, so the editor's text stays as it was.
        hide();
        return;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        Press(u'=');
        return;
    case Qt::Key_Backspace:
        Press(u'<');
        return;
    case Qt::Key_Delete:
        Press(u'C');
        return;
    default:
        break;
    }
    const QString text = event->text();
    if (text.size() == 1 && QStringLiteral("0123456789.,+-*/=").contains(text.at(0))) {
        Press(text.at(0));
        return;
    }
    QFrame::keyPressEvent(event);
}

TDBCalcEdit::TDBCalcEdit(QWidget *parent)
    : QLineEdit(parent), TDBEditor(this), m_popup(new TCalculatorPopup(this))
{
    setAlignment(Qt::AlignRight);
    // Allows a minus, up to 20 digits or spaces, and a point or comma with up to four decimals;
    // unfinished texts such as "-" or "12," pass.
    setValidator(new QRegularExpressionValidator(
        QRegularExpression(QStringLiteral("-?[0-9 \u00A0]{0,20}([.,][0-9]{0,4})?")), this));
    m_dropButton = addAction(style()->standardIcon(QStyle::SP_ArrowDown), QLineEdit::TrailingPosition);
    connect(m_dropButton, &QAction::triggered, this, &TDBCalcEdit::DropDown);
    connect(m_popup, &TCalculatorPopup::accepted, this, &TDBCalcEdit::takeResult);
    DataBinding().onRead = [this] { readField(); };
    connect(this, &QLineEdit::textEdited, this, &TDBCalcEdit::writeText);
    readField();
}

void TDBCalcEdit::DropDown()
{
    if (isReadOnly() || !isEnabled())
        return;
    const auto value = parseNumber(text());
    // A text that is not a number starts the calculator at 0.
    m_popup->Start(value ? plainNumber(*value) : QStringLiteral("0"));
    m_popup->adjustSize();
    // Lines up the right edges below the box: with an editor 120 wide and a popup 150 wide it
    // starts 30 to the left. adjustSize comes first because the width is needed here.
    m_popup->move(mapToGlobal(QPoint(width() - m_popup->width(), height())));
    m_popup->show();
    m_popup->setFocus();
}

void TDBCalcEdit::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_F4 ||
        (event->key() == Qt::Key_Down && (event->modifiers() & Qt::AltModifier))) {
        DropDown();
        return;
    }
    QLineEdit::keyPressEvent(event);
}

void TDBCalcEdit::focusOutEvent(QFocusEvent *event)
{
    QLineEdit::focusOutEvent(event);
    // Show the stored value in its own form ("12," becomes "12").
    if (!m_popup->isVisible())
        readField(false);
}

void TDBCalcEdit::takeResult(const QString &number)
{
    const auto value = parseNumber(number);
    setText(value ? localNumber(*value) : QString());
    // setText does not emit textEdited, so the result has to be written by hand.
    writeText();
    setFocus();
}

void TDBCalcEdit::writeText()
{
    const Field *f = DataBinding().field();
    const auto value = parseNumber(text());
    // An empty or just begun number, such as "-", is stored as null until there is a digit.
    if (!f || !value) {
        DataBinding().edited(QVariant());
        return;
    }
    // units counts in steps of 1/Scale, so the rounded amount is divided back: 12.7 becomes 13 and
    // is written as the integer 13.
    if (f->dataType() == FieldType::Integer)
        DataBinding().edited(QVariant(qint64(value->rounded(0).units() / Money::Scale)));
    else if (f->dataType() == FieldType::Currency)
        DataBinding().edited(value->toVariant());
    else
        DataBinding().edited(value->toDouble());
}

void TDBCalcEdit::readField(bool keepTyped)
{
    const Field *f = DataBinding().field();
    QString shown;
    std::optional<Money> amount;
    if (f && !f->isNull()) {
        amount = Money::tryFromVariant(f->value());
        shown = amount ? localNumber(*amount) : f->asString();
    }
    // While the user types "12," the field already holds 12; showing "12" would swallow the comma.
    // An equal amount is therefore left as typed, unless focusOutEvent passes false.
    const bool sameValue = keepTyped && amount && parseNumber(text()) == amount;
    if (shown != text() && !sameValue)
        setText(shown);
    setReadOnly(!DataBinding().canModify());
    m_dropButton->setEnabled(DataBinding().canModify());
}

TDBPickEdit::TDBPickEdit(QWidget *parent) : QComboBox(parent), TDBEditor(this)
{
    setEditable(true);
    setInsertPolicy(QComboBox::NoInsert);
    // Without the completer the text is stored as typed and not finished to match an item.
    setCompleter(nullptr);
    DataBinding().onRead = [this] { readField(); };
    connect(lineEdit(), &QLineEdit::textEdited, this, [this](const QString &text) {
        DataBinding().edited(text.isEmpty() ? QVariant() : QVariant(text));
    });
    // activated comes only from a choice by the user, so SetItems and readField can move the index
    // without writing to the field.
    connect(this, &QComboBox::activated, this, [this](int index) {
        const QString text = itemText(index);
        DataBinding().edited(text.isEmpty() ? QVariant() : QVariant(text));
    });
    readField();
}

QStringList TDBPickEdit::Items() const
{
    QStringList items;
    for (int i = 0; i < count(); ++i)
        items << itemText(i);
    return items;
}

void TDBPickEdit::SetItems(const QStringList &items)
{
    clear();
    addItems(items);
    // Adding items to an empty box selects the first one; this brings back the field's own text.
    readField();
}

void TDBPickEdit::readField()
{
    const Field *f = DataBinding().field();
    // 32767 is the line edit's default limit, restored for a field without a size.
    lineEdit()->setMaxLength(f && f->size() > 0 ? f->size() : 32767);
    const QString text = f ? f->asString() : QString();
    const int index = findText(text, Qt::MatchExactly | Qt::MatchCaseSensitive);
    // The index goes first, because changing it rewrites the edit text. A text not in the list
    // gets index -1 and is then put in by setEditText.
    if (index != currentIndex())
        setCurrentIndex(index);
    if (text != currentText())
        setEditText(text);
    setEnabled(DataBinding().canModify());
}
