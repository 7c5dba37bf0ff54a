/*
 * Tests the side panel of the main form: its width rule, its tabs, the progress bar and the menus
 * on tab buttons. Each tab is a frame built on its own sheet of pcExtra; ShowTab shows or hides
 * it, and the panel is visible as long as one tab is. The form is created but never shown, so
 * visibility is asked relative to the form.
 */
#include "ExtraFrameTemplate.h"
#include "MainForm.h"
#include "TabStripButtons.h"
#include "TestSupport.h"
#include "WebPageControl.h"

#include <QDir>
#include <QLabel>
#include <QMenu>
#include <QPointer>
#include <QProgressBar>
#include <QSplitter>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

// The smallest frame that can be created: both overrides are empty, so the tests see only what the
// base class does.
class TfmSampleTab : public TfmExtraTemplate
{
public:
    explicit TfmSampleTab(TWebTabSheet *sheet) : TfmExtraTemplate(sheet) {}
    void InitTab() override {}
    void UpdateControls() override {}
};

class ExtraPanel : public testing::Test
{
protected:
    void SetUp() override
    {
        const QString folder = morvane::test::scratchDir() + QStringLiteral("/extra/");
        QDir().mkpath(folder);
        form = std::make_unique<TfrmMain>(nullptr, folder);
    }

    // Makes the sheet first and then the frame on it. The tab does not show until the test calls
    // ShowTab.
    TfmSampleTab *tab()
    {
        auto *sheet = new TWebTabSheet(form->pcExtra);
        return TfmExtraTemplate::CreateOnSheet<TfmSampleTab>(sheet);
    }

    std::unique_ptr<TfrmMain> form;
};

// A new width passes if it is less than the current one or less than half the window. With a
// window of 1000, 499 is accepted and 500 refused when widening from 300; 600 is accepted from
// 700, though above half, because it narrows. An unchanged 700 is refused.
TEST(ExtraPanelWidth, NarrowingAlwaysWideningOnlyBelowHalfTheWindow)
{
    const struct
    {
        int newWidth, currentWidth, windowWidth;
        bool accepted;
    } cases[] = {
        {250, 300, 1000, true},  {450, 300, 1000, true}, {499, 300, 1000, true}, {500, 300, 1000, false},
        {700, 300, 1000, false}, {600, 700, 1000, true}, {699, 700, 1000, true}, {700, 700, 1000, false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(TfrmMain::ExtraPanelWidthAccepted(c.newWidth, c.currentWidth, c.windowWidth), c.accepted)
            << c.newWidth << " " << c.currentWidth;
}

TEST_F(ExtraPanel, FramesShowThePanelAndAClosedTabIsFreedOnlyAfterTheEvent)
{
    EXPECT_FALSE(form->pnlExtra->isVisibleTo(form.get()));
    TfmSampleTab *first = tab();
    TfmSampleTab *second = tab();
    first->ShowTab(true);
    EXPECT_TRUE(form->pnlExtra->isVisibleTo(form.get()));
    second->ShowTab(true);
    EXPECT_EQ(form->pcExtra->ActivePage(), second->Sheet);

    // QPointer turns null when its object is destroyed, so the test can watch both the frame and
    // its sheet.
    QPointer<TfmSampleTab> closed = first;
    QPointer<TWebTabSheet> sheet = first->Sheet;
    bool aliveInHandler = false;
    // Run from the event loop, as a click in the frame would be. The frame must outlive the
    // handler that releases it, so it is checked right after the call and waited for below.
    QTimer::singleShot(0, [&] {
        first->ReleaseFrame(); // from inside one of its own handlers
        aliveInHandler = !closed.isNull() && !sheet.isNull();
    });
    ASSERT_TRUE(QTest::qWaitFor([&] { return closed.isNull() && sheet.isNull(); }, 2000));
    EXPECT_TRUE(aliveInHandler);
    EXPECT_TRUE(form->pnlExtra->isVisibleTo(form.get())); // the second tab still shows

    second->ShowTab(false);
    EXPECT_FALSE(form->pnlExtra->isVisibleTo(form.get()));
}

TEST_F(ExtraPanel, WhileTheDialTabIsOpenNoOtherTabCanBeChosen)
{
    TfmSampleTab *other = tab();
    TfmSampleTab *dial = tab();
    other->ShowTab(true);
    dial->ShowTab(true);
    // While DialSheet is set, a change to another page is turned back; with nullptr the same call
    // goes through.
    form->DialSheet = dial->Sheet;
    form->pcExtra->SetActivePage(other->Sheet);
    EXPECT_EQ(form->pcExtra->ActivePage(), dial->Sheet);
    form->DialSheet = nullptr;
    form->pcExtra->SetActivePage(other->Sheet);
    EXPECT_EQ(form->pcExtra->ActivePage(), other->Sheet);
}

TEST_F(ExtraPanel, StatusProgressShowsForAPositiveMaximumOnly)
{
    auto *progress = form->findChild<QProgressBar *>(QStringLiteral("FlatProgressBar"));
    ASSERT_NE(progress, nullptr);
    const struct
    {
        int max, position;
        bool visible;
    } cases[] = {{10, 3, true}, {0, 3, false}, {5, 5, true}, {0, 0, false}, {-1, 2, false}};
    for (const auto &c : cases) {
        form->SetStatusProgress(c.max, c.position);
        EXPECT_EQ(progress->isVisibleTo(form.get()), c.visible) << c.max;
        // Maximum and value are compared only while the bar shows; for a maximum of 0 or less only
        // the hiding is checked.
        if (c.visible) {
            EXPECT_EQ(progress->maximum(), c.max);
            EXPECT_EQ(progress->value(), c.position);
        }
    }
    form->SetStatusText(QStringLiteral("Receiving mail"));
    EXPECT_EQ(form->findChild<QLabel *>(QStringLiteral("lblStatus"))->text(),
              QStringLiteral("Receiving mail"));
}

TEST_F(ExtraPanel, RightClickOnATabWithAMenuShowsThatMenu)
{
    TfmSampleTab *plain = tab();
    TfmSampleTab *withMenu = tab();
    withMenu->TabMenu = new QMenu(withMenu);
    withMenu->TabMenu->addAction(QStringLiteral("Hang up"));
    plain->SetTabCaption(QStringLiteral("Changed files"));
    withMenu->SetTabCaption(QStringLiteral("Call"));
    plain->ShowTab(true);
    withMenu->ShowTab(true);
    // Laid out without showing the window, which would start the program.
    form->pcExtra->resize(400, 300);
    // The buttons need a size and a redraw before they have a rectangle to click in.
    form->pcExtra->RedrawButtons();
    const auto popupOver = [this](TWebTabSheet *sheet) {
        const TWebPageControlButton *button = form->pcExtra->Painter()->GetButtonByPage(sheet);
        EXPECT_TRUE(button && button->IsVisible());
        if (!button)
            return false;
        bool handled = false;
        // Sends the signal a right click would give, at the middle of the button in screen
        // coordinates. The handler reports through the handled flag whether it showed a menu.
        emit form->pcExtra->OnButtonPopup(form->pcExtra->mapToGlobal(button->Rect().center()), handled);
        return handled;
    };
    EXPECT_FALSE(popupOver(plain->Sheet));
    EXPECT_FALSE(withMenu->TabMenu->isVisible());
    EXPECT_TRUE(popupOver(withMenu->Sheet));
    EXPECT_TRUE(withMenu->TabMenu->isVisible());
    // Closes the popup so that it is not left open when the form is destroyed.
    withMenu->TabMenu->hide();
}

} // namespace
