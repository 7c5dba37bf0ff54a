/*
 * Feeds the rule dialog with the current rule before it opens and cleans up after it closes. A
 * rule's patterns live in a separate detail table, so they are read here by rule id and handed to
 * the dialog together with the list row. On OK the dialog leaves the new patterns and a write
 * request on dmEmail, which stay there only until the base class call returns. Adding, editing and
 * copying therefore share one order: fill the dialog, create the guard, run the base.
 */
#include "EmailRulesDict.h"

#include "ConnectionDataModule.h"
#include "DataGrid.h"
#include "DataSet.h"
#include "EmailDataModule.h"
#include "EmailRulesEdit.h"
#include "Field.h"
#include "ListColumns.h"
#include "ModalResult.h"
#include "RuleOrderEdit.h"
#include "Translator.h"
#include "WebButton.h"

#include <QLabel>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;
using morvane::db::DataSet;
using morvane::i18n::msg;

namespace {

// Without a connection the result is empty, and the rule then loads with no patterns. If one kind
// occurs twice, LoadRule lets the row with the higher id win, because of the ORDER BY.
std::vector<TMailRuleDetail> ruleDetails(qint64 ruleId)
{
    std::vector<TMailRuleDetail> details;
    if (!dmConnection)
        return details;
    const auto rows = dmConnection->ADOConnection().query(
        u"SELECT exectype, pattern FROM xr_MailRuleDetails WHERE rule_id = :R ORDER BY id"_s,
        {{u"R"_s, ruleId}});
    for (std::size_t i = 0; i < rows.rows.size(); ++i)
        details.push_back({rows.value(i, u"exectype"_s).toInt(), rows.value(i, u"pattern"_s).toString()});
    return details;
}

} // namespace

TdictEmailRules::TdictEmailRules(QWidget *parent) : TdictTemplate(u"dictEmailRules"_s, parent)
{
    pnlOrder = new QWidget(pnlMain);
    pnlOrder->setObjectName(u"pnlOrder"_s);
    auto *line = new QVBoxLayout(pnlOrder);
    line->setContentsMargins(0, 0, 0, 0);
    lblOrder = new QLabel(pnlOrder);
    lblOrder->setObjectName(u"lblOrder"_s);
    lblOrder->setTextFormat(Qt::RichText);
    line->addWidget(lblOrder);
    // Between the list and the button bar.
    static_cast<QVBoxLayout *>(pnlMain->layout())->insertWidget(2, pnlOrder);
    connect(lblOrder, &QLabel::linkActivated, this, &TdictEmailRules::ChangeOrder);
    frmOrder = new TfrmRuleOrderEdit(this);
    Retranslate();
}

void TdictEmailRules::Retranslate()
{
    TdictTemplate::Retranslate();
    setWindowTitle(msg(u"Message rules"_s));
    lblTitle->setText(windowTitle());
    Label3->setText(msg(u"dictEmailRulesDescription"_s));
    if (lblOrder)
        lblOrder->setText(u"<a href=\"order\">"_s +
                          msg(u"Click here to change execution order"_s).toHtmlEscaped() + u"</a>"_s);
}

TfrmEmailRulesEdit *TdictEmailRules::RulesDialog() const
{
    return qobject_cast<TfrmEmailRulesEdit *>(EditDialog.data());
}

void TdictEmailRules::FormShow()
{
    TdictTemplate::FormShow();
    if (!grdData->dataSet())
        return;
    TListLayout layout;
    layout.columns = {{u"name", u"eRuleName:"}, {u"Description", u"Description:"}};
    layout.shownAtFirst = [](const QString &field) {
        return field.compare(u"name"_s, Qt::CaseInsensitive) == 0 ||
               field.compare(u"Description"_s, Qt::CaseInsensitive) == 0;
    };
    layout.inListedOrder = true;
    ShowListColumns(*grdData, layout);
    UpdateButtons();
}

void TdictEmailRules::UpdateButtons()
{
    TdictTemplate::UpdateButtons();
    const DataSet *ds = grdData->dataSet();
    // One rule has no order to change, so the link appears from the second rule on.
    if (pnlOrder)
        pnlOrder->setVisible(ds && ds->isActive() && ds->recordCount() > 1);
}

void TdictEmailRules::InitParamControls()
{
    // The refresh comes before the row is read, so the dialog and the detail query use the same,
    // current record.
    RefreshKeepPosition();
    TfrmEmailRulesEdit *dialog = RulesDialog();
    const DataSet *ds = grdData->dataSet();
    if (!dialog || !ds || !ds->isActive())
        return;
    // With no rule to load, clearing keeps the parameters of an earlier rule out of the dialog.
    if (ds->isEmpty()) {
        dialog->ResetParams();
        return;
    }
    dialog->LoadRule(*ds, ruleDetails(ds->field(u"id"_s).asLargeInt()));
}

namespace {

// The dialog's request to write details holds for the post that follows it, and for no later one
// (a cancelled dialog leaves it set).
struct DetailsRequestEnds
{
    // Runs on every way out of the scope, after a cancelled dialog as well as after an exception.
    ~DetailsRequestEnds()
    {
        if (dmEmail) {
            dmEmail->SaveRuleDetails = false;
            dmEmail->RuleDetailsToSave.clear();
        }
    }
};

} // namespace

bool TdictEmailRules::AddRecord()
{
    if (TfrmEmailRulesEdit *dialog = RulesDialog())
        dialog->ResetParams();
    // Declared before the base call so that it outlives the post made inside it.
    const DetailsRequestEnds ends;
    const bool posted = TdictTemplate::AddRecord();
    UpdateButtons();
    return posted;
}

bool TdictEmailRules::EditRecord()
{
    if (!btnEdit->isEnabled())
        return false;
    InitParamControls();
    const DetailsRequestEnds ends;
    return TdictTemplate::EditRecord();
}

bool TdictEmailRules::CopyRecord()
{
    if (!btnCopy->isEnabled())
        return false;
    // The source rule's patterns are not in its row, so the dialog must be loaded with them before
    // the copy starts.
    InitParamControls();
    const DetailsRequestEnds ends;
    const bool posted = TdictTemplate::CopyRecord();
    UpdateButtons();
    return posted;
}

void TdictEmailRules::ChangeOrder()
{
    DataSet *ds = grdData->dataSet();
    if (!ds || !ds->isActive() || ds->isEmpty() || !dmConnection)
        return;
    // Taken before the dialog runs, since the refresh afterwards may leave another row current.
    const QVariant current = ds->field(u"id"_s).value();
    frmOrder->LoadRules(*ds);
    frmOrder->Rules = ds;
    frmOrder->Database = &dmConnection->ADOConnection();
    frmOrder->exec();
    RefreshKeepPosition();
    ds->locate(u"id"_s, current);
}
