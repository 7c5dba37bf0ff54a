#include "ContactGraphFrame.h"
#include "ContactList.h"
#include "ContactSectionFixture.h"

using namespace Qt::StringLiterals;

namespace {

using Pairs = QList<std::pair<QString, int>>;

} // namespace

class ContactGraphTest : public ContactSectionTest
{
protected:
    void SetUp() override
    {
        ContactSectionTest::SetUp();
        // The sources table belongs to the sources tab; the chart reads it as that tab writes it.
        db().execScript(
            u"CREATE TABLE IF NOT EXISTS xr_ContactSource (id INTEGER PRIMARY KEY AUTOINCREMENT, Subj_id "
            u"INTEGER, "
            u"Source_id INTEGER);"
            u"INSERT INTO xr_Country (id, Name) VALUES (1, 'Russia'), (2, 'Chile');"
            u"UPDATE xr_Contact SET Country_id = 1 WHERE id IN (10, 11, 12);"
            u"UPDATE xr_Contact SET Country_id = 2 WHERE id = 13;"
            u"UPDATE xr_Contact SET AccountManager_id = 13 WHERE id IN (10, 12);"
            u"UPDATE xr_Contact SET AccountManager_id = 14 WHERE id = 11;"
            u"INSERT INTO xr_Source (id, Name) VALUES (1, 'Fair'), (2, 'Web');"
            u"INSERT INTO xr_ContactSource (Subj_id, Source_id) VALUES (10, 1), (10, 2), (11, 2);"
            u"INSERT INTO xr_Group (id, Name, IsPrivate, Owner_id) VALUES (5, 'Theirs', 1, 14);"
            u"INSERT INTO xr_ContactInGroup (Group_ID, Contact_id) VALUES (5, 10), (5, 11), (4, 10);"_s);
    }

    // (name, count) of the chart as drawn for the section's set.
    Pairs chart(TfmContactGraph &graph, int index, const TContactListQuery &set)
    {
        graph.SetCondition(set.whereText.isEmpty() ? QString() : u"WHERE "_s + set.whereText, set.params);
        morvane::db::Params params = set.params;
        if (index == 4)
            params.insert(u"GraphOwner_id"_s, 2);
        Pairs out;
        for (const auto &row : db().query(graph.GraphSql(index), params).rows)
            out.append({row[1].isNull() ? u"-"_s : row[1].toString(), row[0].toInt()});
        std::sort(out.begin(), out.end());
        return out;
    }
};

TEST_F(ContactGraphTest, CountsPerChart)
{
    TfmContactGraph graph(db(), 2);
    const auto all = BuildContactListQuery({0, false}, {}, false, 1);
    EXPECT_EQ(chart(graph, 0, all), (Pairs{{u"-"_s, 3}, {u"Chile"_s, 1}, {u"Russia"_s, 3}}));
    // Two sources of one contact count in both bars.
    EXPECT_EQ(chart(graph, 3, all), (Pairs{{u"-"_s, 5}, {u"Fair"_s, 1}, {u"Web"_s, 2}}));
    EXPECT_EQ(chart(graph, 6, all), (Pairs{{u"-"_s, 4}, {u"Denis"_s, 2}, {u"Egor"_s, 1}}));

    // Uma's set: her readable contacts 2, 10, 11, 13.
    const auto hers = BuildContactListQuery({0, false}, {}, true, 2);
    EXPECT_EQ(chart(graph, 0, hers), (Pairs{{u"-"_s, 1}, {u"Chile"_s, 1}, {u"Russia"_s, 2}}));
    // Counted by the set's contacts, not by their responsible: 14 is not hers but counts.
    EXPECT_EQ(chart(graph, 6, hers), (Pairs{{u"-"_s, 2}, {u"Denis"_s, 1}, {u"Egor"_s, 1}}));
    // Only shared groups and her own: 'Theirs' stays out, contacts in no group too.
    EXPECT_EQ(chart(graph, 4, hers), (Pairs{{u"Mine"_s, 2}, {u"Shared"_s, 1}}));
    EXPECT_EQ(chart(graph, 4, all), (Pairs{{u"Mine"_s, 2}, {u"Shared"_s, 2}}));
    // A chart whose table the database lacks draws nothing.
    db().exec(u"DROP TABLE xr_ContactProductInterest"_s);
    EXPECT_EQ(graph.GraphSql(10), QString());
}
