/*
 * Lets the user reorder rules in a list and writes the resulting places to the data set. LoadRules
 * puts each rule's id on its list item, moves change only the list, and StoreOrder later numbers
 * the ids that Order reads from top to bottom. Nothing reaches the database before OK, and then
 * only when both Rules and Database are set.
 */
#include "RuleOrderEdit.h"

#include "Connection.h"
#include "DataSet.h"
#include "EmailDataModule.h"
#include "Error.h"
#include "Field.h"
#include "ModalResult.h"
#include "Translator.h"
#include "WebButton.h"

#include <QGridLayout>
#include <QListWidget>

using namespace Qt::StringLiterals;
using morvane::db::DataSet;
using morvane::db::DataSetState;
using morvane::i18n::msg;

TfrmRuleOrderEdit::TfrmRuleOrderEdit(QWidget *parent) : TfrmEditTemplate(parent)
{
    setObjectName(u"frmRuleOrderEdit"_s);
    auto *grid = new QGridLayout(pnlControls);
    lbRules = new QListWidget(pnlControls);
    lbRules->setObjectName(u"lbRules"_s);
    btnUp = new TWebStyleButton(pnlControls);
    btnUp->setObjectName(u"btnUp"_s);
    btnDown = new TWebStyleButton(pnlControls);
    btnDown->setObjectName(u"btnDown"_s);
    grid->addWidget(lbRules, 0, 0, 3, 1);
    grid->addWidget(btnUp, 0, 1);
    grid->addWidget(btnDown, 1, 1);
    // The empty third row takes the spare height, which keeps the two buttons together at the top
    // beside the list.
    grid->setRowStretch(2, 1);
    grid->setColumnStretch(0, 1);
    connect(btnUp, &QAbstractButton::clicked, this, &TfrmRuleOrderEdit::MoveUp);
    connect(btnDown, &QAbstractButton::clicked, this, &TfrmRuleOrderEdit::MoveDown);
    FocusControl = lbRules;
    resize(360, 280);
    Retranslate();
}

void TfrmRuleOrderEdit::Retranslate()
{
    TfrmEditTemplate::Retranslate();
    setWindowTitle(msg(u"Rule order"_s));
    btnUp->setText(msg(u"Move up"_s));
    btnDown->setText(msg(u"Move down"_s));
}

void TfrmRuleOrderEdit::LoadRules(DataSet &rules)
{
    lbRules->clear();
    const int id = rules.field(u"id"_s).index();
    const int name = rules.field(u"name"_s).index();
    for (int row = 0; row < rules.rowCount(); ++row) {
        auto *item = new QListWidgetItem(rules.valueAt(row, name).toString(), lbRules);
        item->setData(Qt::UserRole, rules.valueAt(row, id));
    }
    if (lbRules->count() > 0)
        lbRules->setCurrentRow(0);
}

void TfrmRuleOrderEdit::move(int by)
{
    const int row = lbRules->currentRow();
    // The target also holds after the item is taken out: in a list of 4, moving row 2 down inserts
    // at 3, the end of the remaining three. Without a selection, or at either end, nothing moves.
    const int to = row + by;
    if (row < 0 || to < 0 || to >= lbRules->count())
        return;
    QListWidgetItem *item = lbRules->takeItem(row);
    lbRules->insertItem(to, item);
    // The moved rule stays current, so repeated clicks carry the same rule further.
    lbRules->setCurrentRow(to);
}

void TfrmRuleOrderEdit::MoveUp()
{
    move(-1);
}

void TfrmRuleOrderEdit::MoveDown()
{
    move(1);
}

QList<qint64> TfrmRuleOrderEdit::Order() const
{
    QList<qint64> ids;
    for (int i = 0; i < lbRules->count(); ++i)
        ids << lbRules->item(i)->data(Qt::UserRole).toLongLong();
    return ids;
}

bool TfrmRuleOrderEdit::StoreOrder(DataSet &rules, morvane::db::Connection &connection)
{
    // Only the order changes: no rule's details are rewritten.
    if (dmEmail)
        dmEmail->SaveRuleDetails = false;
    const QList<qint64> ids = Order();
    const bool stored = morvane::runGuarded([&] {
        morvane::db::Transaction transaction(connection);
        for (int i = 0; i < ids.size(); ++i) {
            // A rule the data set does not find is skipped but keeps its number: if the second of
            // three is gone, the others get 1 and 3.
            if (!rules.locate(u"id"_s, ids[i]))
                continue;
            rules.edit();
            rules.field(u"execorder"_s).setValue(i + 1);
            rules.post();
        }
        transaction.commit();
        return true;
    });
    // A failure between edit and post leaves the row in editing; cancelling returns the data set
    // to browsing.
    if (rules.state() != DataSetState::Browse)
        rules.cancel();
    return stored;
}

void TfrmRuleOrderEdit::btnOKClick()
{
    // A failed store returns before the base handler, so the order arranged in the list is still
    // there to try again.
    if (Rules && Database && !StoreOrder(*Rules, *Database))
        return;
    TfrmEditTemplate::btnOKClick();
}
