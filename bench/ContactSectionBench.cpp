// Opening the contacts section's list as a user who is not an administrator over 10,000 and
// 100,000 contacts (the root group and a static group, two filter conditions, the grid filled on
// the offscreen platform), beside opening the list's dataset bare with the same text and values.
// Each pair times the section and then the bare open; the ratio is the median of the pairs'.
#include "AdminDataModule.h"
#include "CallCenterDm.h"
#include "ConnectionDataModule.h"
#include "ContactFilterFrame.h"
#include "ContactPersonFrame.h"
#include "DataGrid.h"
#include "DataSet.h"
#include "DataTreeList.h"
#include "MainDataModule.h"
#include "ModifyDataModule.h"
#include "RegistryRoutines.h"
#include "SectionPairs.h"
#include "ServiceRoutines.h"

#include <QApplication>
#include <QTemporaryDir>
#include <QTreeView>

#include <cstdio>

using namespace Qt::StringLiterals;
namespace flt = morvane::filter;

namespace {

// Each size is run on a database of its own, so the smaller run leaves nothing behind for the
// larger one.
constexpr int kSizes[] = {10000, 100000};
// Must equal the contact id that fill() inserts and grants rights to; the script spells that 2 out
// literally.
constexpr qint64 kUser = 2;

// Loads the test data in one script. The user's row goes in first because the generated contacts
// name no id and take whichever SQLite assigns, which could otherwise be 2. The memberships and
// grants select from the finished contacts, so they come after them. Every generated name begins
// with "Иванов", but only i % 4 of 0 or 1 gets an address: i = 4 in EMailAddress1, i = 5 in
// EMailAddress2, i = 6 and 7 in neither. The address condition therefore has to look in both
// columns and drops half of the rows.
void fill(morvane::db::Connection &c, int contacts)
{
    c.execScript(uR"(
INSERT INTO xr_Contact (id, Name, IsWorker, IsAdmin) VALUES (2, 'Пользователь', 1, 0);
INSERT INTO xr_Group (id, Name, parent_id, IsRoot, IsPrivate, IsFiltered) VALUES (2, 'Клиенты', 1, 0, 0, 0);
WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < %1)
INSERT INTO xr_Contact (Name, Dear, Sex, Phone1, EMailAddress1, EMailAddress2, IsWorker, IsAdmin, CreateDate)
  SELECT 'Иванов Иван ' || i, 'Иван', 'Male', '+7 495 123-' || (10000 + i),
         CASE i % 4 WHEN 0 THEN 'ivanov' || i || '@example.com' ELSE NULL END,
         CASE i % 4 WHEN 1 THEN 'ivan' || i || '@mail.example' ELSE NULL END, 0, 0, '2005-03-05 09:00:00' FROM n;
INSERT INTO xr_ContactInGroup (Group_ID, Contact_id) SELECT 2, id FROM xr_Contact WHERE id % 3 = 0;
INSERT INTO xr_ContactInGroup (Group_ID, Contact_id) VALUES (2, 2);
-- The user reads three contacts in four: two in four by his own grant, one through a group.
INSERT INTO xr_Group (id, Name, parent_id, IsRoot, IsPrivate, IsFiltered) VALUES (3, 'Отдел', 1, 0, 0, 0);
INSERT INTO xr_ContactInGroup (Group_ID, Contact_id) VALUES (3, 2);
INSERT INTO xr_admContactRight (Subj_id, Contact_id, CanRead, CanWrite) SELECT id, 2, 1, 1 FROM xr_Contact WHERE id % 4 IN (0, 1);
INSERT INTO xr_admContactRight (Subj_id, Group_id, CanRead, CanWrite) SELECT id, 3, 1, 0 FROM xr_Contact WHERE id % 4 = 2;
)"_s.arg(contacts));
}

// Builds the database, the modules and the frame for one size, times both groups and returns how
// many of them failed, 0 to 2.
int runAt(int contacts)
{
    // Declared before the connection, so it is destroyed after it and the directory is removed
    // once the connection is gone.
    QTemporaryDir folder;
    TdmConnection connection;
    // Set before Open, so that an error ends the run with its text instead of waiting for an
    // answer.
    connection.ShowErrorBox = [](const QString &text) { qFatal("%s", qPrintable(text)); };
    connection.Open(u"Provider=SQLite;Data Source="_s + folder.filePath(u"bench.db"_s));
    morvane::db::Connection &db = connection.ADOConnection();
    {
        // One transaction spares a commit for each statement; the block ends it before ANALYZE
        // runs.
        morvane::db::Transaction t(db);
        fill(db, contacts);
        t.commit();
    }
    // Run after the fill, so the query planner's statistics describe the finished tables.
    db.exec(u"ANALYZE"_s);
    TdmModify modify{connection};
    TdmAdmin admin{connection, modify};
    TdmMain main{connection, modify, admin};
    TdmCallCenter callCenter{connection, modify};
    // The globals point at locals of this function, hence they are set before the frame is built
    // and cleared before returning.
    dmConnection = &connection;
    dmModify = &modify;
    dmAdmin = &admin;
    dmMain = &main;
    dmCallCenter = &callCenter;
    CurrentUserId = int(kUser);
    CurrentUserIsAdmin = false;
    WriteRegistryInteger(u"Contacts"_s, u"StartGroupID"_s, 0);

    TfmContact frame(nullptr);
    auto *filter = new TfmContactFilter(frame.pnlFilterHost, &db);
    frame.FilterFrame = filter;
    // Two conditions: an address containing "example" and a name beginning with "Иванов".
    filter->PSCFltBld.conditions = {{u"#email#"_s, flt::Operator::Contains, {u"example"_s}},
                                    {u"xr_Contact.Name"_s, flt::Operator::BeginsWith, {u"Иванов"_s}}};
    frame.resize(1200, 800);
    frame.show();
    frame.OpenGroups();
    frame.Suspended = false;

    int failures = 0;
    // Both counts are odd, so a median is a middle value; the larger size gets fewer pairs because
    // each takes longer.
    const int pairs = contacts > 50000 ? 7 : 21;
    for (const auto &[caption, group] :
         {std::pair{"root group", qint64(1)}, std::pair{"static group", qint64(2)}}) {
        int rows = 0, bareRows = 0;
        // Selecting the group stays outside the timed part, which covers the refresh and the
        // events it posts.
        const morvane::bench::SectionPairs medians = morvane::bench::timePairs(pairs, [&] {
            frame.tlGroups->locate(group);
            const double s = morvane::bench::seconds([&] {
                frame.RefreshForced = true;
                frame.RefreshContactList();
                QApplication::processEvents(); // the grid lays out and paints its rows
            });
            // Read before the bare open, which works on this same dataset.
            rows = main.cdContact->recordCount();
            const morvane::bench::BareOpen b = morvane::bench::reopenBare(
                *frame.grdData, *main.cdContact, [&](morvane::db::DataSet &d) { main.Open(d); });
            bareRows = b.rows;
            return morvane::bench::SectionPair{s, b.seconds};
        });
        std::printf("contacts section, %d contacts, user, %s, two filter conditions, %d pairs\n", contacts,
                    caption, pairs);
        morvane::bench::printPairs("dataset opened bare:", medians, rows, bareRows);
        // Two empty results would agree with each other, so zero rows also counts as a failure.
        // The counts compared are those of the last pair.
        if (rows != bareRows || rows == 0)
            ++failures;
    }
    // The frame outlives the statements below, so the grid lets go of the dataset while the module
    // pointers are still set.
    frame.grdData->setDataSet(nullptr);
    dmCallCenter = nullptr;
    dmMain = nullptr;
    dmAdmin = nullptr;
    dmModify = nullptr;
    dmConnection = nullptr;
    return failures;
}

} // namespace

int main(int argc, char **argv)
{
    // Qt chooses its platform plugin while QApplication is constructed, so this has to come first.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    BuildVersionCaption(u"for"_s);
    int failures = 0;
    for (int contacts : kSizes)
        failures += runAt(contacts);
    // The exit code is the number of failed size and group combinations: 0 when all agree, at most
    // 4.
    return failures;
}
