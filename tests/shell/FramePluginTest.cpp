/*
 * Tests how the main form offers plug-ins as sections, with plain functions in place of a plug-in
 * module. The form reads the records through FramePlugins, makes a button for each section
 * plug-in, and loads one on its first click; ShowWindow then builds its panel and RefreshData
 * fills it. Each of these steps is logged in calls, so the tests compare the order as well as the
 * result. The module, the folder, the switch and the section registry are global and are restored
 * after each test.
 */
#include "MainForm.h"
#include "PluginSwitch.h"
#include "SectionRegistry.h"
#include "TestSupport.h"

#include <QAction>
#include <QDir>
#include <QImage>
#include <QLabel>
#include <QStackedWidget>
#include <QToolBar>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// The plug-in module's stand-in: two section plug-ins and a detail-page one.
std::vector<TPluginRecord> rows;
// Shared by the functions below, which are called through plain pointers and so cannot capture a
// fixture; SetUp empties it.
QStringList calls;

// Creates the window as a child of the host it is given, where the test later finds it by its
// object name.
QWidget *showWindow(QWidget *, QWidget *host)
{
    calls << u"show"_s;
    auto *window = new QLabel(u"plug-in window"_s, host);
    window->setObjectName(u"pluginWindow"_s);
    return window;
}

void refreshData()
{
    calls << u"refresh"_s;
}

class FramePlugins : public testing::Test
{
protected:
    void SetUp() override
    {
        // The test's own name is part of the path, so the tests do not share files.
        folder = morvane::test::scratchDir() + u"/plugins-"_s +
                 QString::fromLatin1(testing::UnitTest::GetInstance()->current_test_info()->name()) + u'/';
        QDir().mkpath(folder + u"Plugins"_s);
        // Only stock.so gets a picture beside it, named stock.bmp; charts.so has none and has to
        // fall back to the default glyph.
        QImage glyph(16, 8, QImage::Format_RGB32);
        glyph.fill(Qt::blue);
        ASSERT_TRUE(glyph.save(folder + u"Plugins/stock.bmp"_s));
        previousFolder = PluginFolder;
        PluginFolder = folder + u"Plugins"_s;
        previousModule = TfrmMain::FramePlugins;
        // The second value sets the kind: 2 is a section and gets a button, 3 is a detail page and
        // gets none.
        rows = {{1, 2, 0, u"Склад"_s, u"stock.so"_s, 0},
                {2, 3, 1, u"Карточка"_s, u"card.so"_s, 0},
                {3, 2, 0, u"Графики"_s, u"charts.so"_s, 0}};
        calls.clear();
        // Three functions: list the records, load one by id, and find a function by name. Loading
        // gives the handle 100 + id and also writes it into the record, so plug-in 1 can later be
        // found by 101.
        TfrmMain::FramePlugins = {[] { return rows; },
                                  [](int id) {
                                      calls << u"load %1"_s.arg(id);
                                      for (TPluginRecord &row : rows)
                                          if (row.id == id)
                                              row.LibraryHandle = 100 + id;
                                      return std::intptr_t(100 + id);
                                  },
                                  [](std::intptr_t, const char *name) -> void * {
                                      if (qstrcmp(name, "ShowWindow") == 0)
                                          return reinterpret_cast<void *>(&showWindow);
                                      if (qstrcmp(name, "RefreshData") == 0)
                                          return reinterpret_cast<void *>(&refreshData);
                                      return nullptr;
                                  }};
        // An ordinary section, so that tests have somewhere to go when they leave a plug-in and
        // come back.
        TSectionDef home;
        home.Id = SectionId::Home;
        home.CreateFrame = [](QWidget *host) { return new QLabel(host); };
        Sections().Register(home);
    }
    void TearDown() override
    {
        // The form goes first, while the module and the section it was built with are still in
        // place.
        form.reset();
        Sections().Unregister(SectionId::Home);
        TfrmMain::FramePlugins = previousModule;
        PluginFolder = previousFolder;
        PluginsEnabled = true;
    }
    TfrmMain &make()
    {
        form = std::make_unique<TfrmMain>(nullptr, folder);
        form->CreatePluginButtons();
        return *form;
    }
    QAction *button(int id) const { return form->findChild<QAction *>(u"Plugin%1"_s.arg(id)); }

    QString folder, previousFolder;
    TFramePluginModule previousModule;
    std::unique_ptr<TfrmMain> form;
};

TEST_F(FramePlugins, WithPluginsOffNoButtonIsMade)
{
    PluginsEnabled = false;
    make();
    EXPECT_EQ(button(1), nullptr);
    // Without a button the section cannot be opened by its id either, and the attempt leaves no
    // trace in the history.
    EXPECT_FALSE(form->ShowSection(SectionId::FirstPlugin + 1));
    EXPECT_TRUE(form->History().List().isEmpty());
}

TEST_F(FramePlugins, SectionPluginsGetButtonsBeforeTheLogoWithTheirGlyph)
{
    make();
    ASSERT_NE(button(1), nullptr);
    ASSERT_NE(button(3), nullptr);
    EXPECT_EQ(button(2), nullptr); // a detail page, not a section
    EXPECT_EQ(button(1)->text(), u"Склад"_s);
    const QList<QAction *> bar = form->findChild<QToolBar *>(u"MainToolbar"_s)->actions();
    ASSERT_GE(bar.size(), 3);
    // The last action is the logo, so the two before it start at size - 3.
    EXPECT_EQ(bar.mid(bar.size() - 3, 2), (QList<QAction *>{button(1), button(3)}));
    EXPECT_EQ(bar.last()->objectName(), QString()); // the logo's
    EXPECT_EQ(button(1)->icon().pixmap(16, 8).toImage().pixelColor(0, 0), QColor(Qt::blue));
    // Equal cache keys mean that the icon is the default glyph itself and not a similar picture.
    EXPECT_EQ(button(3)->icon().cacheKey(), form->DefaultPluginGlyph().cacheKey());
    EXPECT_TRUE(calls.isEmpty()); // nothing is loaded before the first click
}

TEST_F(FramePlugins, FirstClickLoadsASecondRefreshesWithoutHistory)
{
    make();
    form->ShowSection(SectionId::Home);
    button(1)->trigger();
    EXPECT_EQ(calls, (QStringList{u"load 1"_s, u"show"_s, u"refresh"_s}));
    auto *host = form->findChild<QStackedWidget *>(u"SectionHost"_s);
    ASSERT_NE(host->currentWidget(), nullptr);
    EXPECT_EQ(host->currentWidget()->objectName(), u"pnlPlugin1"_s);
    EXPECT_NE(host->currentWidget()->findChild<QLabel *>(u"pluginWindow"_s), nullptr);
    EXPECT_TRUE(button(1)->isChecked());
    button(1)->trigger();
    // The second click adds only a refresh: the library is not loaded again and its window is
    // kept.
    EXPECT_EQ(calls, (QStringList{u"load 1"_s, u"show"_s, u"refresh"_s, u"refresh"_s}));
    // 1001 is the section id of plug-in 1. It appears once, as clicking the section already shown
    // adds no step.
    EXPECT_EQ(form->History().List(), (QList<TSectionId>{SectionId::Home, 1001}));

    // The connector's show by library handle, and Back to the plug-in.
    form->ShowSection(SectionId::Home);
    form->ShowPluginSection(999); // no plug-in has it
    EXPECT_EQ(form->CurrentSection(), SectionId::Home);
    // 103 would be the handle of plug-in 3, which has a button but was never clicked, so no record
    // carries that handle yet.
    form->ShowPluginSection(103); // not loaded yet: no panel
    EXPECT_EQ(form->CurrentSection(), SectionId::Home);
    form->ShowPluginSection(101);
    EXPECT_EQ(form->CurrentSection(), 1001);
    form->ShowSection(SectionId::Home);
    // The plug-in's section is in the history like any other, so going back from Home returns to
    // it.
    form->HistoryBack();
    EXPECT_EQ(form->CurrentSection(), 1001);
    // An id of a plug-in without a button does nothing.
    EXPECT_FALSE(form->ShowSection(SectionId::FirstPlugin + 2));
    EXPECT_EQ(form->CurrentSection(), 1001);
}

} // namespace
