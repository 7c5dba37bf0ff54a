// Dictionaries 28 and 56 as the program registers them: the current user's lists, picked from.
#include "EmailDictionaries.h"
#include "DataGrid.h"
#include "DictionaryTemplate.h"
#include "EmailRulesEdit.h"
#include "MailAccountEdit.h"
#include "MailDialogFixture.h"
#include "ServiceDictionaryRoutines.h"
#include "WebButton.h"

using namespace Qt::StringLiterals;
using mailtest::whenShown;

namespace {

// Opens each of the two registered mail dictionaries and checks that it lists the rows of contact
// 7 and returns the id of the row picked. The fixture registers the dictionaries after the base
// setup and clears them before the base teardown, because the registrations live outside the
// fixture object. The test first stores rows for contacts 7 and 8, then runs one body over a table
// of expectations. In each round a handler armed with whenShown reads and answers the window that
// PickDictionaryRecord opens.
class EmailDictionariesTest : public mailtest::MailDialogTest
{
protected:
    void SetUp() override
    {
        MailDialogTest::SetUp();
        RegisterEmailDictionaries();
    }
    void TearDown() override
    {
        ClearDictionaryRegistrations();
        MailDialogTest::TearDown();
    }
};

} // namespace

TEST_F(EmailDictionariesTest, RegisteredListsShowTheUsersRowsAndPickOne)
{
    addAccount(8, u"pavel@firm.ru"_s, 1);
    addAccount(7, u"olga@firm.ru"_s, 1);
    // The account to pick is the second in the list, so a pick that merely returned the first row
    // would fail.
    const qint64 second = addAccount(7, u"sales@firm.ru"_s);
    db().exec(
        u"INSERT INTO xr_MailRule (name, owner_id, execorder) VALUES ('Pavel''s', 8, 1), ('Spam', 7, 1)"_s);
    // Read straight after the insert, this is the id of its last row, 'Spam', the rule of contact
    // 7.
    const qint64 rule = db().identity();
    const struct
    {
        int number;
        const char *title;
        QStringList rows;
        qint64 picked;
        const char *addPrompt;
        const char *dialog;
    } cases[] = {
        {28,
         "E-mail accounts",
         {u"olga@firm.ru"_s, u"sales@firm.ru"_s},
         second,
         "New account",
         "TfrmMailAcountEdit"},
        {56, "Message rules", {u"Spam"_s}, rule, "New rule", "TfrmEmailRulesEdit"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.number);
        QStringList rows;
        whenShown([&](QWidget &shown) {
            auto &window = static_cast<TdictTemplate &>(shown);
            EXPECT_EQ(window.windowTitle(), QString::fromUtf8(c.title));
            EXPECT_EQ(window.AddPrompt, QString::fromUtf8(c.addPrompt));
            ASSERT_TRUE(window.EditDialog);
            EXPECT_STREQ(window.EditDialog->metaObject()->className(), c.dialog);
            EXPECT_EQ(window.EditDialog->dsMainEdit->dataSet(), window.dsMain->dataSet());
            morvane::db::DataSet &list = *window.dsMain->dataSet();
            const QString shownField = c.number == 28 ? u"address"_s : u"name"_s;
            for (list.first(); !list.eof(); list.next())
                rows << list.field(shownField).asString();
            // The loop above leaves the list at its end, so the wanted row has to be made current
            // again before OK.
            list.locate(u"id"_s, c.picked);
            window.btnOK->click();
        });
        EXPECT_EQ(PickDictionaryRecord(c.number, nullptr, {}, {}, true, false, false, 0), c.picked);
        EXPECT_EQ(rows, c.rows);
    }
}
