/*
 * Checks that the home page's hook for showing a process opens the Processes section and moves the
 * task module's process data set to the requested row. The fixture builds its data modules over
 * the test database, points the global module pointers at them and inserts three processes, whose
 * identities the test passes to the hook. Both sections are registered through the program's own
 * functions, so the path from hook to section to data set is the real one.
 */
#include "ProcessSection.h"

#include "AdminDataModule.h"
#include "DataModuleTestSupport.h"
#include "DataSet.h"
#include "Field.h"
#include "HomeFrame.h"
#include "HomePanelFrames.h"
#include "MainDataModule.h"
#include "MainForm.h"
#include "MarketingDataModule.h"
#include "ProcessFrame.h"
#include "SalesDataModule.h"
#include "SectionRegistry.h"
#include "ServiceRoutines.h"
#include "TaskDataModule.h"

#include <QFile>

using namespace Qt::StringLiterals;

namespace {

class ProcessSectionTest : public morvane::test::DataModuleDatabaseTest
{
protected:
    void SetUp() override
    {
        DataModuleDatabaseTest::SetUp();
        dmMain = &main;
        dmSales = &sales;
        dmMarketing = &marketing;
        dmTask = &tasks;
        for (const char *name : {"Alpha", "Beta", "Gamma"}) {
            db().exec(u"INSERT INTO xr_Process (Name) VALUES (:n)"_s, {{u"n"_s, QString::fromLatin1(name)}});
            ids << db().identity();
        }
    }
    // The globals are cleared here because the modules they point to are members, which are
    // destroyed after TearDown.
    void TearDown() override
    {
        Sections().Unregister(SectionId::Processes);
        dmTask = nullptr;
        dmMarketing = nullptr;
        dmSales = nullptr;
        dmMain = nullptr;
        DataModuleDatabaseTest::TearDown();
    }

    // Declaration order is construction order: admin must precede the modules that take it, and
    // sales must precede tasks.
    TdmAdmin admin{connection, modify};
    TdmMain main{connection, modify, admin};
    TdmSales sales{connection, modify, admin};
    TdmMarketing marketing{connection, modify};
    TdmTask tasks{connection, modify, admin, sales};
    QList<qint64> ids;
};

// The home page's "Go to process..." goes through the program's own registrations.
TEST_F(ProcessSectionTest, HomePageOpensTheSectionAtTheProcess)
{
    QFile::copy(morvane::test::binDir() + u"/MorvaneCRM.mld"_s, folder + u"/MorvaneCRM.mld"_s);
    TfrmMain window(nullptr, folder);
    frmMain = &window;
    RegisterProcessSection(&window);
    THomeNavigator &go = HomeNavigator();
    // The navigator is a shared object, so a copy is kept and put back at the end. Clearing the
    // hook next means that the call in the loop depends on what is registered after this point.
    const THomeNavigator saved = go;
    go.ShowProcessSection = nullptr;
    RegisterHomeSection(connection);
    // The second and third processes are used, so a data set that merely stays on its first row
    // fails.
    for (const qint64 id : {ids[1], ids[2]}) {
        // From the home page, as its task rows offer it.
        ASSERT_TRUE(window.ShowSection(SectionId::Home));
        go.ShowProcessSection(id);
        EXPECT_EQ(window.CurrentSection(), SectionId::Processes);
        EXPECT_EQ(tasks.cdProcess->field(u"id"_s).value().toLongLong(), id);
    }
    EXPECT_TRUE(qobject_cast<TfmProcess *>(window.EnsureSectionFrame(SectionId::Processes)));
    go = saved;
    frmMain = nullptr;
}

} // namespace
