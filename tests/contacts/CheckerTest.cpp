/*
 * Exercises the search for similar companies and contacts that decides whether a record may be
 * saved. The fixture plants look-alike names, mails and phones and replaces the modal window by a
 * hook: ShowModal notes the window in shown, and onShow reads the checker's query and picks the
 * result, with Rejected as the answer when no onShow is set. The tests compare the returned flag,
 * the listed rows, the message posted to the main window and the result left on the edit dialog.
 */
#include "CheckerDataModule.h"
#include "CheckerWindows.h"
#include "ConnectionDataModule.h"
#include "DataGrid.h"
#include "DataModuleTestSupport.h"
#include "DataSet.h"
#include "Field.h"
#include "MessageWindow.h"
#include "WebButton.h"

#include <QCoreApplication>
#include <QDialog>
#include <QHeaderView>
#include <QLabel>
#include <QTreeView>

using namespace Qt::StringLiterals;
using morvane::db::DataSet;

namespace {

// The rows a check listed: "id access column" per row, in id order.
QStringList rowsOf(DataSet &query, const QString &column)
{
    QStringList rows;
    // A NULL column reads as empty text, which is why expected rows such as "2 1 " end in a space.
    for (query.first(); !query.eof(); query.next())
        rows << query.field(u"id"_s).asString() + u' ' + query.field(u"AccessRights"_s).asString() + u' ' +
                    query.field(column).asString();
    // The sort is by text, so 10 would come before 2; expected lists have to follow that order.
    rows.sort();
    return rows;
}

} // namespace

class CheckerTest : public morvane::test::DataModuleDatabaseTest
{
protected:
    void SetUp() override
    {
        DataModuleDatabaseTest::SetUp();
        db().exec(u"INSERT INTO xr_Contact (id, Name, IsWorker) VALUES (2, 'Ivan Worker', 1)"_s);
        CurrentUserId = 2;
        // Companies 5 and 6 differ just where a LIKE pattern's % and _ would match anything, and
        // so do the mails of contacts 10 and 11. Contact 2, the current user, may read companies 1
        // and 4 and contacts 10 and 11; the others are matches he has no right to.
        db().execScript(
            u"INSERT INTO xr_Company (id, Name, EMailAddress, Phone1, Phone2) VALUES "
            u"(1, 'Альфа Трейд', 'info@alpha-trade.ru', '111-22-33', NULL), "
            u"(2, 'Beta', 'sales@alpha-trade.ru.com', NULL, NULL), "
            u"(3, 'O''Brien & Co', NULL, NULL, NULL), "
            u"(4, 'Gamma', NULL, NULL, '111-22-33'), "
            u"(5, 'Sale 50%_off', NULL, NULL, NULL), "
            u"(6, 'Sale 50xyoff', NULL, '999', NULL);"
            u"INSERT INTO xr_Contact (id, Name, Company_id, EMailAddress1, EMailAddress2, Phone3) VALUES "
            u"(10, 'Иванов Иван', 1, NULL, 'ivan_petrov@x.ru', NULL), "
            u"(11, 'Petrov', NULL, 'ivanXpetrov@x.ru', NULL, '+7 495 123-45-67'), "
            u"(12, 'Ivanova Olga', 4, NULL, NULL, NULL);"
            u"INSERT INTO xr_admCompanyRight (Subj_id, Contact_id, CanRead) VALUES (1, 2, 1), (4, 2, 1);"
            u"INSERT INTO xr_admContactRight (Subj_id, Contact_id, CanRead) VALUES (10, 2, 1), (11, 2, 1);"_s);
        dmConnection = &connection;
        checker.MainWindow = &mainWindow;
        checker.ShowModal = [this](TdictTemplate &window) {
            shown = &window;
            return onShow ? onShow(window) : int(QDialog::Rejected);
        };
    }

    void TearDown() override
    {
        // The global points at the fixture's connection and must not be left behind when the
        // fixture goes.
        dmConnection = nullptr;
        DataModuleDatabaseTest::TearDown();
    }

    TdmChecker checker{connection};
    // Declared before mainWindow, whose handler appends to it, so it is built earlier and
    // destroyed later.
    QList<std::pair<quint32, qint64>> posted;
    morvane::messages::MessageWindow mainWindow{[this](quint32 message, qint64 w, qint64) {
        posted.append({message, w});
        return 0;
    }};
    TdictTemplate *shown = nullptr;
    std::function<int(TdictTemplate &)> onShow;
};

TEST_F(CheckerTest, SimilarCompaniesByNameMailAndExactPhone)
{
    struct Case
    {
        const char *what;
        bool admin;
        // Filled by position: the name is first, phones stand in the second and fourth places
        // here, and the e-mail is fifth.
        TSimilarCompany values;
        QStringList expected; // empty: saved without a window
    };
    // Names and mails match by containment: "alpha-trade.ru" is found inside
    // "sales@alpha-trade.ru.com". Phones match whole, so "111-22" finds nothing, but in whichever
    // phone column they stand: company 4 has the number in Phone2. SQLite's own LIKE folds case
    // for ASCII letters alone, so the Cyrillic row needs more than that. "50x_off" would match
    // "50xyoff" if the underscore were a wildcard. A user is told of unreadable matches 5 and 6,
    // with "no access" in place of the phone, even where the phone is NULL.
    const Case cases[] = {
        {"name inside another, any case", true, {u"трейд"_s}, {u"1 1 111-22-33"_s}},
        {"mail inside others' mails",
         true,
         {{}, {}, {}, {}, u"alpha-trade.ru"_s},
         {u"1 1 111-22-33"_s, u"2 1 "_s}},
        {"phone only a prefix", true, {{}, u"111-22"_s}, {}},
        {"phone in any column", true, {{}, {}, {}, u"111-22-33"_s}, {u"1 1 111-22-33"_s, u"4 1 "_s}},
        {"quote in the name", true, {u"O'Brien"_s}, {u"3 1 "_s}},
        {"wildcards are literal", true, {u"50%_off"_s}, {u"5 1 "_s}},
        {"an underscore matches itself only", true, {u"50x_off"_s}, {}},
        {"found twice, listed once", true, {u"Альфа"_s, u"111-22-33"_s}, {u"1 1 111-22-33"_s, u"4 1 "_s}},
        {"unreadable match for a user",
         false,
         {u"Sale"_s, u"111-22-33"_s},
         {u"1 1 111-22-33"_s, u"4 1 "_s, u"5 0 no access"_s, u"6 0 no access"_s}},
        {"nothing to compare", true, {}, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        CurrentUserIsAdmin = c.admin;
        // Cleared for each case, or a window from the case before would count as opened in this
        // one.
        shown = nullptr;
        QStringList listed;
        onShow = [&](TdictTemplate &) {
            listed = rowsOf(*checker.qrCheckCompany, u"Phone1"_s);
            return int(QDialog::Rejected);
        };
        // True means that the save may go on, which here happens when nothing similar was found
        // and no window opened.
        EXPECT_EQ(checker.CheckSimilarCompanies(nullptr, c.values), c.expected.isEmpty());
        EXPECT_EQ(shown != nullptr, !c.expected.isEmpty());
        EXPECT_EQ(listed, c.expected);
    }
}

TEST_F(CheckerTest, SimilarContactsByContainedNameAndExactMailOrPhone)
{
    struct Case
    {
        const char *what;
        bool admin;
        // By position: name, then phones (the second and fifth places are used here), then the two
        // mails in the sixth and seventh.
        TSimilarContact values;
        QStringList expected;
    };
    // Mails are compared whole and against both mail columns: the seventh value finds contact 11
    // through EMailAddress1, and the sixth finds contact 10 through EMailAddress2. In the last
    // case contact 12 is unreadable, so its company shows as "no access" although the user may
    // read that company, Gamma, itself.
    const Case cases[] = {
        {"name inside another, any case", true, {u"иван"_s}, {u"10 1 Альфа Трейд"_s}},
        {"latin name in any case", true, {u"IVANOV"_s}, {u"12 1 Gamma"_s}},
        {"mail with an underscore finds its twin only",
         true,
         {{}, {}, {}, {}, {}, u"ivan_petrov@x.ru"_s},
         {u"10 1 Альфа Трейд"_s}},
        {"second mail against both columns",
         true,
         {{}, {}, {}, {}, {}, {}, u"ivanXpetrov@x.ru"_s},
         {u"11 1 "_s}},
        {"phone only a prefix", true, {{}, u"+7 495 123-45-6"_s}, {}},
        {"phone in another column", true, {{}, {}, {}, {}, u"+7 495 123-45-67"_s}, {u"11 1 "_s}},
        {"unreadable match for a user",
         false,
         {u"Ivanov"_s, {}, {}, {}, {}, {}, u"ivan_petrov@x.ru"_s},
         {u"10 1 Альфа Трейд"_s, u"12 0 no access"_s}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        CurrentUserIsAdmin = c.admin;
        QStringList listed;
        onShow = [&](TdictTemplate &) {
            listed = rowsOf(*checker.qrCheckContact, u"CompanyName"_s);
            return int(QDialog::Rejected);
        };
        EXPECT_EQ(checker.CheckSimilarContacts(nullptr, c.values), c.expected.isEmpty());
        EXPECT_EQ(listed, c.expected);
    }
}

TEST_F(CheckerTest, SwitchedOffAttributesAreNotCompared)
{
    TCheckerSwitches off;
    off.Name = off.CompanyName = off.CompanyEMail = false;
    morvane::db::Params params;
    // With the given attributes switched off there is nothing to compare, so the SQL is empty and
    // no parameter is bound.
    EXPECT_EQ(TdmChecker::CompanySql({u"Beta"_s, {}, {}, {}, u"x"_s}, off, true, params), QString());
    EXPECT_TRUE(params.isEmpty());
    EXPECT_EQ(TdmChecker::ContactSql({u"Petrov"_s}, off, true, params), QString());
    // The name is given but switched off, so the phone term stands alone. One parameter, :Phone1,
    // serves all three phone columns.
    const QString sql = TdmChecker::CompanySql({u"Beta"_s, u"1"_s}, off, true, params);
    EXPECT_TRUE(sql.endsWith(u" WHERE (((xr_Company.Phone1 = :Phone1 OR xr_Company.Phone2 = :Phone1 OR "
                             u"xr_Company.Phone3 = :Phone1))) "_s))
        << sql.toStdString();
}

TEST_F(CheckerTest, WindowResultDecidesTheDialog)
{
    struct Case
    {
        const char *what;
        int windowResult;
        bool save;
        int dialogResult;
        QList<std::pair<quint32, qint64>> posted;
    };
    // Accepted saves and Rejected goes back to the editor; both leave the edit dialog alone. Going
    // to the record does not save, closes the editor as rejected and posts the id of the row
    // chosen in the window, 4.
    const Case cases[] = {
        {"add new company", QDialog::Accepted, true, -1, {}},
        {"continue editing", QDialog::Rejected, false, -1, {}},
        {"go to company", mrGoToRecord, false, QDialog::Rejected, {{1046u, 4}}},
    };
    CurrentUserIsAdmin = true;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        QDialog edit;
        // A new QDialog already has result 0, the same as Rejected; -1 makes an untouched result
        // distinguishable.
        edit.setResult(-1);
        posted.clear();
        onShow = [&](TdictTemplate &) {
            // The checker takes the record to show from the query's current row, so the hook has
            // to move it.
            EXPECT_TRUE(checker.qrCheckCompany->locate(u"id"_s, 4));
            return c.windowResult;
        };
        EXPECT_EQ(checker.CheckSimilarCompanies(&edit, {{}, u"111-22-33"_s}), c.save);
        // The message to the main window is queued and arrives when posted events are delivered.
        QCoreApplication::sendPostedEvents();
        EXPECT_EQ(edit.result(), c.dialogResult);
        EXPECT_EQ(posted, c.posted);
    }
}

TEST_F(CheckerTest, UnreadableRowIsGreyAndCannotBeOpened)
{
    CurrentUserIsAdmin = false;
    QDialog edit;
    onShow = [&](TdictTemplate &window) {
        window.show();
        auto &w = static_cast<TdictCheckTemplate &>(window);
        DataSet &query = *checker.qrCheckContact;
        struct Row
        {
            qint64 id;
            bool goTo;
            QColor text;
        };
        // Contact 11 is readable and keeps the default colour, 12 has no right and is grey, and 2,
        // inserted with IsWorker 1, is navy. The button follows the current row of the query.
        for (const Row &row : {Row{11, true, QColor()}, Row{12, false, QColor(0x80, 0x80, 0x80)},
                               Row{2, true, QColor(0, 0, 0x80)}}) {
            SCOPED_TRACE(row.id);
            EXPECT_TRUE(query.locate(u"id"_s, row.id));
            EXPECT_EQ(w.btnGoTo->isEnabled(), row.goTo);
            morvane::grid::CellDrawInfo cell;
            cell.sourceRow = query.currentRow();
            cell.indexInParent = 1;
            morvane::grid::CellStyle style;
            // The hook is called directly instead of reading pixels; an invalid QColor() means it
            // set no colour.
            w.grdData->cellStyleHook()(cell, style);
            EXPECT_EQ(style.textColor, row.text);
        }
        EXPECT_EQ(w.Label3->text(), u"Similar contacts are looked for by: Name, Phone number, E-mail\n\r The "
                                    u"settings can be changed in the general settings."_s);
        EXPECT_EQ(w.btnOK->text(), u"Add new contact"_s);
        // In Russian the description reads as the help pages quote it, and follows a switch.
        morvane::i18n::translator().setLanguage(morvane::i18n::Language::Russian);
        EXPECT_EQ(w.Label3->text(),
                  u"Поиск похожих контактов ведётся по атрибутам: Фамилия и имя, Номер телефона, "
                  u"E-mail\n\r Изменить установки можно в окне опций."_s);
        EXPECT_EQ(w.btnOK->text(), u"Добавить новый контакт"_s);
        // The headings below are compared in English.
        morvane::i18n::translator().setLanguage(morvane::i18n::Language::English);
        EXPECT_EQ(w.btnOK->text(), u"Add new contact"_s);
        // The Part's columns in its order, headed in words; the flags read "Yes" or "No".
        const QHeaderView *header = w.grdData->view()->header();
        QStringList shownHeadings, offered;
        // Walks the columns in visual order, which may differ from the model's; hidden sections
        // are offered by the column chooser but not shown.
        for (int visual = 0; visual < header->count(); ++visual) {
            const int logical = header->logicalIndex(visual);
            const QString text = w.grdData->view()->model()->headerData(logical, Qt::Horizontal).toString();
            offered << text;
            if (!header->isSectionHidden(logical))
                shownHeadings << text;
        }
        EXPECT_EQ(shownHeadings.join(u'|').toStdString(),
                  "Full name|Company|Department|E-mail|Phone 1|Read access");
        EXPECT_EQ(
            offered.join(u'|').toStdString(),
            "Full name|Company|Department|E-mail|Phone 1|Read access|E-mail 2|Employee/user|Phone 2|Phone 3|"
            "Phone 4");
        QStringList access;
        const int flag = w.grdData->columnOfField(u"AccessRights"_s);
        for (int r = 0; r < query.rowCount(); ++r)
            access << query.valueAt(r, query.field(u"id"_s).index()).toString() + u' ' +
                          w.grdData->indexOfSourceRow(r, flag).data().toString();
        access.sort();
        // Text order again: "2 Yes" sorts after "12 No".
        EXPECT_EQ(access, (QStringList{u"11 Yes"_s, u"12 No"_s, u"2 Yes"_s}));
        EXPECT_TRUE(w.btnNew->isHidden());
        EXPECT_FALSE(w.EditRecord());
        // Setting the variable to a file name saves a picture of the window; the checks do not
        // depend on it.
        if (!qEnvironmentVariableIsEmpty("CHECKER_GRAB"))
            window.grab().save(qEnvironmentVariable("CHECKER_GRAB"));
        return int(QDialog::Rejected);
    };
    // Without this right contact 2 would be grey like 12, and the navy case could not be seen.
    db().exec(u"INSERT INTO xr_admContactRight (Subj_id, Contact_id, CanRead) VALUES (2, 2, 1)"_s);
    // "Iv" finds contacts 2 and 12 and the phone finds 11; the Cyrillic name of contact 10 does
    // not match Latin letters.
    EXPECT_FALSE(checker.CheckSimilarContacts(&edit, {u"Iv"_s, u"+7 495 123-45-67"_s, {}, {}, {}, u"x@y"_s}));
    // The checks above live in the hook, so they would be skipped silently if the window never
    // opened.
    ASSERT_NE(shown, nullptr);
}
