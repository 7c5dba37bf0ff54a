// The stored filter sets: a damaged set changes nothing; a set that loads saves to bytes that load
// to the same set.
#include "FilterBuilder.h"
#include "FuzzDriver.h"

#include <QCoreApplication>

using namespace morvane::filter;
using morvane::fuzz::fail;

namespace {

// The name joins table and column with a dot, so "Amount" becomes xr_Contact.Amount. The
// dictionary in main() spells fields this way, and a field renamed here needs its token changed
// too.
Field column(const QString &name, Category category)
{
    Field f;
    f.table = QStringLiteral("xr_Contact");
    f.column = name;
    f.name = f.table + u'.' + f.column;
    f.category = category;
    return f;
}

// A property has no table: its name and its column are both the code between percent signs. The
// tag is the negated type id, so Size with type 11 becomes %Size% with tag -11.
Field property(const QString &code, qint64 typeId, int dataType, Category category)
{
    Field f;
    f.name = u'%' + code + u'%';
    f.column = f.name;
    f.propertyTypeId = typeId;
    f.propertyDataType = dataType;
    f.category = category;
    f.tag = int(-typeId);
    return f;
}

void addFields(FilterBuilder &builder)
{
    // The clock stands still, so an input run again later is rendered at the same moment, even
    // with an operator relative to today.
    builder.setClock([] { return QDateTime(QDate(2027, 1, 5), QTime(15, 0)); });
    builder.setSubject(*knownSubject(QStringLiteral("xr_Contact.id"), QStringLiteral("xr_ContactInfo")));
    builder.addField(column(QStringLiteral("Name"), Category::Text));
    builder.addField(column(QStringLiteral("Note"), Category::Memo));
    builder.addField(column(QStringLiteral("Amount"), Category::Number));
    builder.addField(column(QStringLiteral("CreateDate"), Category::DateTime));
    builder.addField(column(QStringLiteral("Birthday"), Category::Date));
    builder.addField(column(QStringLiteral("CallTime"), Category::Time));
    builder.addField(column(QStringLiteral("isWorker"), Category::Boolean));
    builder.addField(column(QStringLiteral("Company_id"), Category::Lookup));
    builder.addField(property(QStringLiteral("Size"), 11, 2, Category::Number));
    builder.addField(property(QStringLiteral("Since"), 12, 4, Category::Date));
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    FilterBuilder builder;
    addFields(builder);
    morvane::fuzz::Target target;
    target.name = QStringLiteral("filter-json");
    target.dictionary = {"\"version\":1",
                         "\"conditions\":[",
                         "]",
                         "{",
                         "}",
                         "\"field\":",
                         "\"operator\":",
                         "\"values\":",
                         "\"join\":",
                         "\"level\":",
                         "\"xr_Contact.Name\"",
                         "\"xr_Contact.Amount\"",
                         "\"xr_Contact.CreateDate\"",
                         "\"xr_Contact.Company_id\"",
                         "\"%Size%\"",
                         "\"%Since%\"",
                         "\"equal\"",
                         "\"between\"",
                         "\"in\"",
                         "\"onDate\"",
                         "\"lastWeek\"",
                         "\"and\"",
                         "\"or\"",
                         "\"2027-01-05\"",
                         "\"2027-01-05 10:00:00\"",
                         "\"10:00:00\"",
                         "true",
                         "null",
                         ","};
    target.run = [&builder](const QByteArray &input) {
        // One builder serves all runs. Its fields stay, but conditions left by the input before
        // must go, or a result would depend on the order of the inputs.
        builder.conditions.clear();
        const QByteArray empty = builder.save();
        QString reason;
        if (!builder.load(input, &reason)) {
            // The reason starts empty for each input, so text found here was set by this load.
            if (reason.isEmpty())
                fail(QStringLiteral("a refused set gives no reason"));
            // The conditions were cleared before loading, so even one condition kept from a
            // half-read set shows up as a difference from the empty save.
            if (builder.save() != empty)
                fail(QStringLiteral("a refused set changed the conditions"));
            return;
        }
        (void)builder.render();
        const QByteArray saved = builder.save();
        // Copying the builder keeps the set-up made by addFields(). The copied conditions are
        // cleared, or a load that returned true without reading anything would pass the comparison
        // below.
        FilterBuilder again = builder;
        again.conditions.clear();
        if (!again.load(saved, &reason))
            fail(QStringLiteral("the builder's own set is refused: ") + reason);
        // The two saves are compared with each other and not with the input, which may hold the
        // same set with other spacing.
        if (again.save() != saved)
            fail(QStringLiteral("the set changes when it is saved and loaded again"));
    };
    return morvane::fuzz::runFuzzer(argc, argv, target);
}
