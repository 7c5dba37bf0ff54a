/*
 * Draws bar charts of sales grouped by one attribute, from a fixed table of chart definitions. The
 * position chosen in the chart list is the index into that table, so the caption, the value
 * expressions and the query come from the same row. BuildGraph checks the index, takes one or two
 * expressions from GraphValues depending on the radio buttons, and shows one GraphSql query for
 * each.
 */
#include "SaleGraphFrame.h"

#include "Translator.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QRadioButton>

using namespace Qt::Literals::StringLiterals;
using morvane::i18n::msg;

namespace {

struct SaleChart
{
    QString key;
    QString nameColumn;
    QString from;
    bool productLines;
};

// Must stand above kCharts, which reads it while being initialized: objects in one source file are
// initialized in order of definition.
const QString kSaleLines = u"xr_Sale INNER JOIN xr_ProductInSale ON xr_ProductInSale.Sale_id = xr_Sale.id "
                           "INNER JOIN xr_Product ON xr_Product.id = xr_ProductInSale.Product_id"_s;

// The inner joins leave out sales without a type or state, while the left join keeps sales with no
// responsible contact, grouped under a null name.
const SaleChart kCharts[] = {
    {u"gr Project by types"_s, u"xr_SaleType.Name"_s,
     u"xr_Sale INNER JOIN xr_SaleType ON xr_SaleType.id = xr_Sale.SaleType_id"_s, false},
    {u"gr Project by status"_s, u"xr_SaleState.Name"_s,
     u"xr_Sale INNER JOIN xr_SaleState ON xr_SaleState.id = xr_Sale.SaleState_id"_s, false},
    {u"gr Project by managers"_s, u"xr_Contact.Name"_s,
     u"xr_Sale LEFT JOIN xr_Contact ON xr_Contact.id = xr_Sale.Responsible_id"_s, false},
    {u"gr Products in projects"_s, u"xr_Product.Name"_s, kSaleLines, true},
    {u"gr Group of products in projects"_s, u"xr_ProductGroup.Name"_s,
     kSaleLines + u" INNER JOIN xr_ProductGroup ON xr_ProductGroup.id = xr_Product.ProductGroup_id"_s, true},
};

} // namespace

const QStringList &TfmSaleGraph::GraphKeys()
{
    static const QStringList keys = ChartKeys(kCharts);
    return keys;
}

QStringList TfmSaleGraph::GraphValues(int index, bool amountMode)
{
    // A product line of 200 in a sale with Probability 50 adds 200 to the first sum and 100 to the
    // second.
    if (kCharts[index].productLines)
        return amountMode ? QStringList{u"SUM(xr_ProductInSale.AmountWithTax)"_s,
                                        u"SUM(xr_ProductInSale.AmountWithTax*xr_Sale.Probability/100)"_s}
                          : QStringList{u"SUM(xr_ProductInSale.Units)"_s};
    return amountMode ? QStringList{u"Sum(xr_Sale.AmountWithTax)"_s,
                                    u"Sum(xr_Sale.AmountWithTax*xr_Sale.Probability/100)"_s}
                      : QStringList{u"Count(xr_Sale.ID)"_s};
}

TfmSaleGraph::TfmSaleGraph(morvane::db::Connection &db, QWidget *parent) : TfmGraphTemplate(db, parent)
{
    rbCount = morvane::i18n::translatedText(new QRadioButton(this), u"gr Count"_s);
    rbAmount = morvane::i18n::translatedText(new QRadioButton(this), u"gr Amount and Potential"_s);
    rbCount->setChecked(true);
    TopStrip()->insertWidget(TopStrip()->count() - 1, rbCount);
    TopStrip()->insertWidget(TopStrip()->count() - 1, rbAmount);
    connect(rbCount, &QRadioButton::clicked, this, [this] { BuildGraphShowingErrors(); });
    connect(rbAmount, &QRadioButton::clicked, this, [this] { BuildGraphShowingErrors(); });
    SetGraphNames(GraphKeys());
}

QString TfmSaleGraph::GraphSql(int index, const QString &value) const
{
    const SaleChart &chart = kCharts[index];
    // The four-argument arg fills the places in one pass, so a percent sign and digit inside the
    // condition are not taken for a placeholder.
    return u"SELECT %1 AS AValue, %2 AS Name FROM %3 %4 GROUP BY %2 ORDER BY %2"_s.arg(
        value, chart.nameColumn, chart.from, ConditionText());
}

void TfmSaleGraph::BuildGraph()
{
    const int index = dxGraphName->currentIndex();
    if (index < 0 || index >= int(std::size(kCharts)))
        return;
    const QStringList values = GraphValues(index, rbAmount->isChecked());
    for (int i = 0; i < values.size(); ++i)
        ShowQueryAsBars(GraphSql(index, values[i]), GraphTitle(), i == 0);
}
