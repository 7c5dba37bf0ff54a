/*
 * Checks the report links of one chapter against a small database: which reports a contact sees
 * through personal and group rights, and what a click on a link sets off. The fixture plants five
 * reports and signs in contact 2; each test builds a frame for a chapter number and reads the
 * captions back with names().
 */
#include "ChapterReportFrame.h"

#include "DataModuleTestSupport.h"
#include "WebLabel.h"

#include <QLabel>

using namespace Qt::StringLiterals;

class ChapterReportTest : public morvane::test::DataModuleDatabaseTest
{
protected:
    void SetUp() override
    {
        DataModuleDatabaseTest::SetUp();
        // Uma (2) reads "Mine" herself and "Team" through her group; "Secret" has no right for
        // her and "Contacts list" is another chapter's.
        db().execScript(uR"(
INSERT INTO xr_Contact (id, Name) VALUES (2, 'Uma');
INSERT INTO xr_Group (id, Name) VALUES (5, 'Team group');
INSERT INTO xr_ContactInGroup (Contact_id, Group_id) VALUES (2, 5);
INSERT INTO xr_report (ID, Name, Code, Chapter, NeedFilterForm) VALUES
  (1, 'Mine', 'R-MINE', 1, NULL), (2, 'Team', 'R-TEAM', 1, 1), (3, 'Secret', 'R-SECRET', 1, 0),
  (4, 'Contacts list', 'R-CONT', 2, 1), (5, 'All zero', 'R-ZERO', 1, 0);
INSERT INTO xr_admReportRight (Subj_id, Contact_id, CanRead) VALUES (1, 2, 1), (3, 2, 0), (5, 2, 1);
INSERT INTO xr_admReportRight (Subj_id, Group_id, CanRead) VALUES (2, 5, 1);
)"_s);
        CurrentUserId = 2;
    }
    QStringList names(const TfmChapterReport &frame)
    {
        QStringList out;
        for (TWebStyleLabel *link : frame.Links())
            out << link->text();
        return out;
    }
};

TEST_F(ChapterReportTest, AUserSeesTheReadableReportsOfTheChapterAndEachRunsWithItsFilterFlag)
{
    QStringList calls;
    TfmChapterReport frame(db(), 1, [&] { calls << u"parameters"_s; });
    EXPECT_EQ(names(frame), (QStringList{u"All zero"_s, u"Mine"_s, u"Team"_s}));
    // The frame is not shown here, so isVisible() would be false either way; isVisibleTo() tells
    // whether the message would appear with its parent.
    EXPECT_FALSE(frame.pnlMessage->isVisibleTo(&frame));
    // ClearParameters and RunReport are set after construction, so the links have to look them up
    // at the click.
    frame.ClearParameters = [&] { calls << u"clear"_s; };
    frame.RunReport = [&](const QString &code, bool askFilter) {
        calls << code + (askFilter ? u" with filter"_s : u" without filter"_s);
        return true;
    };
    for (TWebStyleLabel *link : frame.Links())
        link->click();
    // Links stand in name order, not id order (5, 1, 2). For each, old parameters are cleared
    // before new ones are given, and the report runs last. NULL and 0 in NeedFilterForm both mean
    // no filter form; 1 asks for it.
    EXPECT_EQ(calls, (QStringList{u"clear"_s, u"parameters"_s, u"R-ZERO without filter"_s, u"clear"_s,
                                  u"parameters"_s, u"R-MINE without filter"_s, u"clear"_s, u"parameters"_s,
                                  u"R-TEAM with filter"_s}));

    frame.SetLinksEnabled(false);
    EXPECT_FALSE(frame.Links().first()->isEnabled());
    frame.SetLinksEnabled(true);
    EXPECT_TRUE(frame.Links().last()->isEnabled());
}

TEST_F(ChapterReportTest, AnAdministratorSeesEveryReportAndAnEmptyChapterSaysSo)
{
    CurrentUserIsAdmin = true;
    TfmChapterReport companies(db(), 1);
    EXPECT_EQ(names(companies), (QStringList{u"All zero"_s, u"Mine"_s, u"Secret"_s, u"Team"_s}));
    TfmChapterReport tasks(db(), 4);
    EXPECT_TRUE(tasks.Links().isEmpty());
    EXPECT_TRUE(tasks.pnlMessage->isVisibleTo(&tasks));
    EXPECT_EQ(tasks.pnlMessage->text(), u"No reports for this section"_s);
}
