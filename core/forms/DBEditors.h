#pragma once

// Editors bound to one field of a dataset through a DataSource (set with SetDataSource and
// SetDataField). Each shows the field of the current row and writes what the user enters,
// an empty entry as null.

#include "FieldDataLink.h"
#include "Money.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDoubleSpinBox>
#include <QFrame>
#include <QLineEdit>
#include <QPlainTextEdit>

// The shared settings' phone mask as the phone editors take it: every digit place may stay blank;
// the places the mask marks '9' are those a number must fill (PhoneMatchesMask).
struct TPhoneMask
{
    QString editorMask;
    QString required; // as long as the editor's text
};
TPhoneMask PhoneEditorMask(const QString &settingMask);

// Text of at most the field's size (or the limit set, for a field without one): typing and pasting
// stop there, and what did not go in is said. Unbound, it is a line editor that does the same.
class TDBTextEdit : public QLineEdit, public TDBEditor
{
    Q_OBJECT
public:
    explicit TDBTextEdit(QWidget *parent = nullptr);

    // A phone number: with the settings' mask the mask; without one digits, spaces and
    // + - ( ) . , / # * only. A letter is refused with a message.
    void SetPhoneMask(const QString &settingMask);
    // Whether the number fills the required places of the mask; true without a mask or a number.
    bool FillsPhoneMask() const;

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;

private:
    void readField();
    void inputRefused();

    bool m_phone = false;
    QString m_required;
    bool m_warned = false;
    QString m_keyText; // what the key being handled types or pastes
    bool m_inKey = false;
};

// A date typed in the locale's digits ("dd.MM.yyyy"), so each part is typed as a number. A date
// that no calendar has (31.02, a month 13, 29.02.2023) is refused with a message as soon as it is
// typed, and the editor goes back to the date it had when it was entered.
class TDateEdit : public QDateEdit
{
    Q_OBJECT
public:
    explicit TDateEdit(QWidget *parent = nullptr);

    // Whether the text, typed so far, holds a day and month that no year has, or a whole date that
    // the calendar lacks.
    bool IsImpossibleDate(const QString &text) const;

protected:
    QValidator::State validate(QString &input, int &pos) const override;
    void fixup(QString &input) const override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    void refuse(const QString &typed);

    QDate m_entered; // the date when the editor took the focus
};

// A date without a time; null shows as an empty box.
class TDBDateEdit : public TDateEdit, public TDBEditor
{
    Q_OBJECT
public:
    explicit TDBDateEdit(QWidget *parent = nullptr);

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;

private:
    void readField();
    void showTodayIfEmpty();
};

// Picks a key value from a list dataset and shows its list field.
class TDBLookupComboBox : public QComboBox, public TDBEditor
{
    Q_OBJECT
public:
    explicit TDBLookupComboBox(QWidget *parent = nullptr);

    void SetListSource(morvane::db::DataSet *list, const QString &keyField, const QString &listField);
    // The key of the chosen list row; null when none.
    QVariant KeyValue() const;

protected:
    void changeEvent(QEvent *event) override;

private:
    void rebuildList();
    void readField();

    morvane::db::DataSource *m_listSource;
    QString m_keyField;
    QString m_listField;
    bool m_rebuilding = false;
    // Off while its dialog turned it off (a read-only dialog): the field's state does not turn it on.
    bool m_allowed = true;
    bool m_followingField = false;
};

class TDBMemo : public QPlainTextEdit, public TDBEditor
{
    Q_OBJECT
public:
    explicit TDBMemo(QWidget *parent = nullptr);

private:
    void readField();
};

// A number with buttons and keyboard entry; integer fields get whole numbers, amounts four
// decimals. Null shows empty.
class TDBSpinEdit : public QDoubleSpinBox, public TDBEditor
{
    Q_OBJECT
public:
    explicit TDBSpinEdit(QWidget *parent = nullptr);

private:
    void readField();
};

// Checked for a value other than 0; writes 1 or 0. Not one of the editors that field-name
// focus looks for.
class TDBCheckBox : public QCheckBox, public TDBEditor
{
    Q_OBJECT
public:
    explicit TDBCheckBox(QWidget *parent = nullptr);

    bool InFocusEditorSet() const override { return false; }

private:
    void readField();
};

using morvane::db::Money;

class TCalculatorPopup;

// A pocket calculator's keys over exact decimals (four places): digits, point, sign, the four
// operations evaluated left to right, "=", backspace and clear. Division by zero or a result
// out of range shows an error until the next clear or digit.
class TCalculator
{
public:
    // One of "0".."9", ".", ",", "+", "-", "*", "/", "=", "C", "<" (backspace), "~" (sign).
    void Press(QChar key);
    void SetValue(const QString &number);
    QString Display() const; // with a point; "Error" after a failure
    bool HasError() const { return m_error; }

private:
    void apply();

    QString m_entry = QStringLiteral("0");
    morvane::db::Money m_accumulator;
    QChar m_pending;
    bool m_newEntry = true;
    bool m_error = false;
};

// A number typed in or worked out on a drop-down calculator (the button at its right, or
// Alt+Down); integer fields get whole numbers, currency fields exact amounts. Null shows empty; an empty
// entry writes null.
class TDBCalcEdit : public QLineEdit, public TDBEditor
{
    Q_OBJECT
public:
    explicit TDBCalcEdit(QWidget *parent = nullptr);

    void DropDown();
    TCalculatorPopup *Popup() const { return m_popup; }

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;

private:
    // keepTyped: a text that still reads as the value stays as typed ("1." on the way to "1.05").
    void readField(bool keepTyped = true);
    void writeText();
    void takeResult(const QString &number);

    TCalculatorPopup *m_popup;
    QAction *m_dropButton;
};

// The drop-down of TDBCalcEdit: a display and the keys; "=" or Enter hands the result over,
// Escape closes it without a change.
class TCalculatorPopup : public QFrame
{
    Q_OBJECT
public:
    explicit TCalculatorPopup(QWidget *parent = nullptr);

    TCalculator &Calculator() { return m_calculator; }
    void Start(const QString &number);
    // Presses the key as a click on its button would.
    void Press(QChar key);

signals:
    void accepted(const QString &number);

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    TCalculator m_calculator;
    QLineEdit *m_display;
};

// A text editor with a drop-down of suggested items (each may carry an id); the field stores the
// picked or typed text, an empty text as null.
class TDBPickEdit : public QComboBox, public TDBEditor
{
    Q_OBJECT
public:
    explicit TDBPickEdit(QWidget *parent = nullptr);

    QStringList Items() const;
    void SetItems(const QStringList &items);

private:
    void readField();
};
