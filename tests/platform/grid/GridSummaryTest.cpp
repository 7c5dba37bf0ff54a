#include "GridSummary.h"
#include "GridFixture.h"
#include "Money.h"

#include <gtest/gtest.h>

using namespace morvane;
using namespace morvane::grid;
using namespace Qt::StringLiterals;

// Amounts add exactly; a stored text that is no amount, or a total beyond the range, shows no
// sum rather than a wrong one.
TEST(GridSummaryTest, CurrencySumsAreExactOrNone)
{
    const struct
    {
        const char *rows;
        QVariant sum;
    } cases[] = {
        {"(1, 'a', 1, 0.1), (2, 'b', 1, 0.2), (3, 'c', 1, NULL)", db::Money::fromUnits(3000).toVariant()},
        {"(1, 'a', 1, 0.1), (2, 'b', 1, 'abc')", QVariant()},
        {"(1, 'a', 1, 900000000000000), (2, 'b', 1, 900000000000000), (3, 'c', 1, 1)", QVariant()},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.rows);
        fixture::ItemTable t(QString::fromUtf8(c.rows), db::FieldType::Currency);
        const QVariant sum = computeSummary(t.ds, {u"Price"_s, SummaryKind::Sum, {}}, {0, 1, 2});
        EXPECT_EQ(sum, c.sum);
    }
}
