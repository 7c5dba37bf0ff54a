/*
 * Edits a rule's pattern as a list of separate conditions. SetPattern splits the text into list
 * entries and Pattern joins them again with the same separator, so no entry may contain it.
 * UpdateButtons guards that rule by disabling Add, and AddEntry relies on the button's state as
 * its check. It runs after changes to the text or the list.
 */
#include "RulePatternEdit.h"

#include "MailRules.h"
#include "ModalResult.h"
#include "Translator.h"
#include "WebButton.h"

#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>

using namespace Qt::StringLiterals;
using morvane::i18n::msg;

TfrmRulePatternEdit::TfrmRulePatternEdit(QWidget *parent) : TfrmEditTemplate(parent)
{
    setObjectName(u"frmRulePatternEdit"_s);
    auto *grid = new QGridLayout(pnlControls);
    m_conditionLabel = new QLabel(pnlControls);
    m_listLabel = new QLabel(pnlControls);
    edtCondition = new QLineEdit(pnlControls);
    edtCondition->setObjectName(u"edtCondition"_s);
    m_conditionLabel->setBuddy(edtCondition);
    btnAdd = new TWebStyleButton(pnlControls);
    btnAdd->setObjectName(u"btnAdd"_s);
    lblSeparatorHint = new QLabel(pnlControls);
    lblSeparatorHint->setObjectName(u"lblSeparatorHint"_s);
    lblSeparatorHint->setWordWrap(true);
    lblSeparatorHint->hide();
    lbConditions = new QListWidget(pnlControls);
    lbConditions->setObjectName(u"lbConditions"_s);
    m_listLabel->setBuddy(lbConditions);
    btnDeleteEntry = new TWebStyleButton(pnlControls);
    btnDeleteEntry->setObjectName(u"btnDeleteEntry"_s);
    grid->addWidget(m_conditionLabel, 0, 0, 1, 2);
    grid->addWidget(edtCondition, 1, 0);
    grid->addWidget(btnAdd, 1, 1);
    grid->addWidget(lblSeparatorHint, 2, 0, 1, 2);
    grid->addWidget(m_listLabel, 3, 0, 1, 2);
    grid->addWidget(lbConditions, 4, 0);
    grid->addWidget(btnDeleteEntry, 4, 1, Qt::AlignTop);
    grid->setColumnStretch(0, 1);

    connect(edtCondition, &QLineEdit::textChanged, this, &TfrmRulePatternEdit::UpdateButtons);
    // Enter in the field adds the entry under the same condition as the Add button.
    connect(edtCondition, &QLineEdit::returnPressed, this, [this] {
        if (btnAdd->isEnabled())
            AddEntry();
    });
    connect(btnAdd, &QAbstractButton::clicked, this, &TfrmRulePatternEdit::AddEntry);
    connect(btnDeleteEntry, &QAbstractButton::clicked, this, &TfrmRulePatternEdit::DeleteEntry);
    FocusControl = edtCondition;
    resize(360, 300);
    Retranslate();
    UpdateButtons();
}

void TfrmRulePatternEdit::Retranslate()
{
    TfrmEditTemplate::Retranslate();
    // This button is the last control the constructor makes, so once it is set the labels and
    // buttons used below exist as well.
    if (!btnDeleteEntry)
        return;
    setWindowTitle(msg(u"Params"_s));
    m_conditionLabel->setText(msg(u"eCondition:"_s));
    m_listLabel->setText(msg(u"eConditionsList:"_s));
    btnAdd->setText(msg(u"Add"_s));
    btnDeleteEntry->setText(msg(u"Delete"_s));
    lblSeparatorHint->setText(msg(u"msgRulePatternHasSeparator"_s).arg(RulePatternSeparator.trimmed()));
}

void TfrmRulePatternEdit::SetPattern(const QString &pattern)
{
    edtCondition->clear();
    lbConditions->clear();
    // RuleParamEmpty marks a pattern without conditions. Splitting it would show the marker as an
    // entry; Pattern returns it again for an empty list.
    if (pattern != RuleParamEmpty)
        lbConditions->addItems(SplitRulePattern(pattern));
    // Selecting the first entry gives Delete an item to work on at once.
    if (lbConditions->count() > 0)
        lbConditions->setCurrentRow(0);
    UpdateButtons();
}

QString TfrmRulePatternEdit::Pattern() const
{
    if (lbConditions->count() == 0)
        return RuleParamEmpty;
    QStringList entries;
    for (int i = 0; i < lbConditions->count(); ++i)
        entries << lbConditions->item(i)->text();
    return entries.join(RulePatternSeparator);
}

// The caller's pattern changes only on OK. Text still in the field but not added is not part of
// the result, since Pattern reads the list alone.
bool TfrmRulePatternEdit::Execute(QString &pattern)
{
    SetPattern(pattern);
    if (exec() != mrOk)
        return false;
    pattern = Pattern();
    return true;
}

void TfrmRulePatternEdit::UpdateButtons()
{
    const QString entry = edtCondition->text();
    // The separator inside an entry would split it into two when the rule is read.
    const bool hasSeparator = entry.contains(RulePatternSeparator);
    lblSeparatorHint->setVisible(hasSeparator);
    // Blanks alone do not count as an entry, because AddEntry trims the text and would add an
    // empty one.
    btnAdd->setEnabled(!entry.trimmed().isEmpty() && !hasSeparator);
    btnDeleteEntry->setEnabled(lbConditions->count() > 0);
}

void TfrmRulePatternEdit::AddEntry()
{
    if (!btnAdd->isEnabled())
        return;
    const QString entry = edtCondition->text().trimmed();
    bool present = false;
    // Case is ignored: with "Offer" in the list, "offer" is not added, yet the field is cleared
    // and ready for the next entry just the same.
    for (int i = 0; i < lbConditions->count() && !present; ++i)
        present = lbConditions->item(i)->text().compare(entry, Qt::CaseInsensitive) == 0;
    if (!present)
        lbConditions->addItem(entry);
    edtCondition->clear();
    edtCondition->setFocus();
    UpdateButtons();
}

void TfrmRulePatternEdit::DeleteEntry()
{
    // Deleting a list item also takes it out of the list, and with no current item the delete does
    // nothing. Removing the last entry then disables the Delete button.
    delete lbConditions->currentItem();
    UpdateButtons();
}
