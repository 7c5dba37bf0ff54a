// The main window and the shell's sections, made in Russian, follow a switch to English and back.
#include "AdminDataModule.h"
#include "DataModuleTestSupport.h"
#include "InterfaceTexts.h"
#include "MainForm.h"
#include "NotesFrame.h"
#include "ReportDataModule.h"
#include "ReportFilterDict.h"
#include "ReportFilterForm.h"
#include "ReportFrame.h"

#include <QDir>
#include <QFile>

#include <functional>
#include <memory>

using namespace Qt::StringLiterals;

namespace {

// Runs the shell's windows against the test database, with the interface language set to Russian
// before any of them is made.
class ShellLanguageSwitch : public morvane::test::DataModuleDatabaseTest
{
protected:
    void SetUp() override
    {
        DataModuleDatabaseTest::SetUp();
        // Code that reaches the data modules through these global pointers must find the fixture's
        // own. TearDown clears them before the modules are destroyed with the fixture.
        dmConnection = &connection;
        dmModify = &modify;
        dmAdmin = &admin;
        morvane::i18n::translator().setLanguage(morvane::i18n::Language::Russian);
        QFile::copy(morvane::test::binDir() + u"/MorvaneCRM.mld"_s, folder + u"/MorvaneCRM.mld"_s);
    }
    void TearDown() override
    {
        // The translator is shared by the whole process, so the language set above has to be
        // changed back for tests that follow.
        morvane::i18n::translator().setLanguage(morvane::i18n::Language::English);
        dmAdmin = nullptr;
        dmModify = nullptr;
        dmConnection = nullptr;
        DataModuleDatabaseTest::TearDown();
    }

    TdmAdmin admin{connection, modify};
    TdmReport report{connection, modify};
};

} // namespace

TEST_F(ShellLanguageSwitch, EveryWindowFollowsTheSwitchAndComesBack)
{
    // The main window gives the grids their own texts in the interface language.
    TfrmMain main(nullptr, folder);
    struct Case
    {
        const char *name;
        std::function<std::unique_ptr<QWidget>()> make; // none: the main window
        QStringList english;                            // some of what it shows in English
    };
    // Each expected entry pairs an object or class name with the text shown, as in "mnuHelp:
    // &Help". The factories capture the fixture's modules by reference and run one at a time in
    // the loop below.
    const std::vector<Case> cases = {
        {"main window",
         {},
         {u"mnuHelp: &Help"_s, u"NewRecordBar: New"_s, u"MainToolbar: Main toolbar"_s,
          u"bCompany: Companies"_s}},
        {"reports section",
         [&] { return std::make_unique<TfmReport>(nullptr, connection, report, admin); },
         {u"lblFrameCaption: Reports"_s, u"tsRights: Access"_s, u"pnlDetails:  History:"_s,
          u"QLabel: Code:"_s, u"cbChapter: Contacts"_s}},
        {"notes section",
         [&] { return std::make_unique<TfmNotes>(nullptr, folder, db()); },
         {u"lblFrameCaption: Notes"_s, u"lblRefresh: Refresh list"_s}},
        {"report filters",
         [&] {
             // The edit form gets this window as its parent and is therefore deleted with it,
             // which is why the plain new needs no owner of its own. The report name set here ends
             // up in the expected caption.
             auto window = std::make_unique<TdictReportFilter>();
             window->SetReportName(u"Sales"_s);
             new TfrmReportFilterEdit(window.get());
             return window;
         },
         {u"dictReportFilter:   Filters of the report \"Sales\""_s, u"QLabel: Filter type:"_s,
          u"cbFilterType: City"_s}},
        {"report filter form",
         [&] { return std::make_unique<TfrmReportFilter>(); },
         {u"QPushButton: Clear filters"_s, u"QLabel:   Choose conditions:"_s}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // An empty factory leaves made null and selects the main window. A window made here is
        // destroyed at the end of its round, before the next one is built, while the main window
        // lives through all rounds.
        const std::unique_ptr<QWidget> made = c.make ? c.make() : nullptr;
        QWidget *window = made ? made.get() : &main;
        const morvane::test::LanguageSwitch result = morvane::test::switchToEnglishAndBack(window);
        QStringList leftovers = result.leftovers;
        // A language's own name reads the same in either interface.
        leftovers.removeAll(u"in English: mnuRussian: Русский"_s);
        EXPECT_TRUE(leftovers.isEmpty()) << leftovers.join(u'\n').toStdString();
        // No leftovers alone would also be the result for a window without any texts, so some
        // known English ones must have been seen.
        for (const QString &text : c.english)
            EXPECT_TRUE(result.english.contains(text)) << text.toStdString();
    }
}
