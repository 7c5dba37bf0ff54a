/*
 * Edits one translation rule through its CORBA reference: the dialog fills its fields from the
 * rule when it is built, and accept writes them back once the rule object itself has passed both
 * masks. The codes of those checks go through TranslateRuleCheckPassed, which turns them into a
 * warning and a yes or no. The setters act on the caller's own rule object, so cancelling leaves
 * it as it was because nothing is written earlier.
 */
#include "TranslateRuleEditForm.h"

#include "TelewardRoutines.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

bool TranslateRuleCheckPassed(TranslateRuleCheckError code)
{
    // Success is decided by the code and not by an empty text: an unlisted code has no text either
    // and must still fail.
    if (code == NoError)
        return true;
    const QString text = TranslateRuleCheckErrorText(static_cast<int>(code));
    if (!text.isEmpty())
        ShowWarning(text);
    return false;
}

QString TranslateRuleCheckErrorText(int code)
{
    // The first three cases concern one mask, the last two a pair: by its text, DifferentXCount
    // refuses 8XXX with 7XX, three X against two.
    switch (code) {
    case IncorrectChar:
        return u"Маска номера телефона может состоять только из цифр, 'X', '*', 'W', 'P' и 'T'."_s;
    case IncorrectMulsCount:
        return u"Маска номера телефона не может содержать более одного знака '*'."_s;
    case IncorrectXMulsMix:
        return u"Маска номера телефона не может одновременно содержать знак 'X' и '*'."_s;
    case DifferentMulsCount:
        return u"Обе маски телефонов должны содержать одинаковое количество знаков '*'."_s;
    case DifferentXCount:
        return u"Обе маски телефонов должны содержать одинаковое количество знаков 'X'."_s;
    default:
        return {};
    }
}

// _duplicate adds a reference to the same rule and copies none of its data; the _var member
// releases that reference with the dialog.
TfrmTranslateRuleEdit::TfrmTranslateRuleEdit(TranslateRule_ptr rule, QWidget *parent)
    : QDialog(parent), m_rule(TranslateRule::_duplicate(rule))
{
    setObjectName(u"frmTranslateRuleEdit"_s);
    setWindowTitle(u"Редактирование правила преобразования номера"_s);
    auto *layout = new QVBoxLayout(this);
    AddEditorHeading(layout, u"Правило преобразования номера телефона"_s, this);
    auto *fields = new QFormLayout;
    edName = new QLineEdit(this);
    edOldMask = new QLineEdit(this);
    edNewMask = new QLineEdit(this);
    fields->addRow(u"Наименование:"_s, edName);
    fields->addRow(u"Шаблон номера телефона:"_s, edOldMask);
    fields->addRow(u"Применяемое правило:"_s, edNewMask);
    layout->addLayout(fields);
    cbEnabled = new QCheckBox(u"Правило активно"_s, this);
    layout->addWidget(cbEnabled);
    auto *notes = new QGroupBox(u"Примечание"_s, this);
    auto *notesLayout = new QVBoxLayout(notes);
    for (const QString &line :
         {u"X - любая цифра номера телефона"_s, u"* - любое количество цифр номера телефона"_s,
          u"W - ожидание"_s, u"P - импульсный набор номера"_s, u"T - тоновый набор номера"_s})
        notesLayout->addWidget(new QLabel(line, notes));
    layout->addWidget(notes);
    AddOkCancelButtons(layout, this);
    // Comes after the widgets are laid out, since the height is taken from their size hint.
    resize(440, sizeHint().height());

    // The String_var variables own the returned strings and free them at the end of the
    // constructor; fromUtf8 has made its own copies by then.
    CORBA::String_var name = m_rule->GetObjectName();
    CORBA::String_var oldMask = m_rule->GetOldMask();
    CORBA::String_var newMask = m_rule->GetNewMask();
    edName->setText(QString::fromUtf8(name.in()));
    edOldMask->setText(QString::fromUtf8(oldMask.in()));
    edNewMask->setText(QString::fromUtf8(newMask.in()));
    cbEnabled->setChecked(m_rule->GetEnabled());
}

void TfrmTranslateRuleEdit::accept()
{
    const struct
    {
        QLineEdit *field;
        QString message;
    } required[] = {{edName, u"Необходимо указать наименование правила."_s},
                    {edOldMask, u"Необходимо указать шаблон номера телефона."_s},
                    {edNewMask, u"Необходимо указать применяемое правило."_s}};
    for (const auto &each : required) {
        if (each.field->text().isEmpty()) {
            ShowWarning(each.message);
            each.field->setFocus();
            return;
        }
    }
    // A return inside the lambda leaves only the step, so this flag tells accept whether to close
    // the dialog or keep it open for correction.
    bool written = false;
    RunStep([&] {
        const QByteArray oldMask = edOldMask->text().toUtf8();
        const QByteArray newMask = edNewMask->text().toUtf8();
        // Each mask is checked alone first, so the focus can go to the one refused; a refusal of
        // the pair below points at no single field.
        for (QLineEdit *field : {edOldMask, edNewMask}) {
            if (!TranslateRuleCheckPassed(m_rule->GetIsMaskCorrect(field->text().toUtf8().constData()))) {
                field->setFocus();
                return;
            }
        }
        if (!TranslateRuleCheckPassed(m_rule->GetIsMasksCorrect(oldMask.constData(), newMask.constData())))
            return;
        m_rule->SetObjectName(edName->text().toUtf8().constData());
        m_rule->SetOldMask(oldMask.constData());
        m_rule->SetNewMask(newMask.constData());
        m_rule->SetEnabled(cbEnabled->isChecked());
        // Set last, so an exception from any setter leaves it false.
        written = true;
    });
    if (written)
        QDialog::accept();
}

bool EditTranslateRule(TranslateRule_ptr rule, QWidget *parent)
{
    TfrmTranslateRuleEdit form(rule, parent);
    // The form is modal; true means the rule has already been changed.
    return form.exec() == QDialog::Accepted;
}
