/*
 * Checks a panel that collapses to its caption bar and opens again, and that keeps its open state
 * and open height in a store. The fixture swaps in a store held in memory, so the panel tests can
 * prepare saved values and inspect what was written. A saved state takes effect when loaded() is
 * called, so path, flag and sizes are set before it. The remaining tests cover the painted caption
 * gradient and the default store, which is read back through a separate registry object.
 */
#include "WebPanel.h"
#include "Colors.h"
#include "Registry.h"
#include "WebFlatPanel.h"
#include "WebPanelPictures.h"
#include "WebPanelStateStore.h"
#include "WidgetEvents.h"

#include <QLabel>
#include <QMap>
#include <QPainter>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

using namespace morvane::controls;
using namespace Qt::StringLiterals;

namespace {

class MemoryStore : public WebPanelStateStore
{
public:
    // Inserts the values already there, or an empty set for a new key, so ensuring an existing key
    // loses nothing.
    void ensureKey(const QString &key) override { keys.insert(key, keys.value(key)); }
    std::optional<int> readInteger(const QString &key, const QString &name) override
    {
        // Counted before the lookup, so reads of missing values count as well.
        ++reads;
        const auto values = keys.value(key);
        // A missing key yields an empty map, so an unknown key and an unknown name both end here.
        if (!values.contains(name))
            return std::nullopt;
        return values.value(name);
    }
    void writeInteger(const QString &key, const QString &name, int value) override
    {
        keys[key][name] = value;
    }

    QMap<QString, QMap<QString, int>> keys;
    int reads = 0;
};

class WebPanelTest : public testing::Test
{
protected:
    // The store is global to the controls, so it is set for each test and taken back afterwards.
    void SetUp() override { setWebPanelStateStore(store); }
    void TearDown() override { setWebPanelStateStore(nullptr); }

    // A panel on a form, 150 px high and open.
    TWebPanel *makePanel(const QString &path = {})
    {
        auto *panel = new TWebPanel(&form);
        panel->setCaption(u" История"_s);
        panel->setGeometry(0, 0, 200, 150);
        panel->setRegistryPath(path);
        // Storing is switched on only if a path is given; a test that wants one without the other
        // sets the path afterwards.
        panel->setStoreToRegistry(!path.isEmpty());
        form.show();
        return panel;
    }

    QImage buttonPicture(TWebPanel *panel)
    {
        return panel->findChild<QLabel *>(u"Button"_s)->pixmap().toImage();
    }

    std::shared_ptr<MemoryStore> store = std::make_shared<MemoryStore>();
    QWidget form;
};

TEST_F(WebPanelTest, ClickOnTheBarCollapsesAndOpensAgain)
{
    TWebPanel *panel = makePanel();
    QSignalSpy changes(panel, &TWebPanel::changeOpenState);
    auto *bar = panel->findChild<TWebFlatPanel *>(u"Caption"_s);
    // The bar lies 1 px inside the 200 px wide panel and is 18 px high, which gives the collapsed
    // height of 1 + 18 + 1 = 20.
    EXPECT_EQ(bar->geometry(), QRect(1, 1, 198, 18));
    EXPECT_EQ(panel->openHeight(), 150) << "the open height follows the height";
    EXPECT_EQ(buttonPicture(panel), webPanelButtonPicture(true).toImage());

    QTest::mouseClick(bar, Qt::LeftButton, {}, QPoint(20, 9));
    EXPECT_FALSE(panel->opened());
    EXPECT_EQ(panel->height(), 20);
    EXPECT_EQ(panel->openHeight(), 150);
    EXPECT_EQ(changes.count(), 1);
    EXPECT_EQ(buttonPicture(panel), webPanelButtonPicture(false).toImage());

    // The parent's layout cannot stretch a collapsed panel.
    panel->resize(200, 300);
    EXPECT_EQ(panel->height(), 20);
    EXPECT_EQ(panel->openHeight(), 150);

    // The text and the button are part of the bar.
    QTest::mouseClick(panel->findChild<QLabel *>(u"CaptionText"_s), Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_TRUE(panel->opened());
    EXPECT_EQ(panel->height(), 150);
    QTest::mouseClick(panel->findChild<QLabel *>(u"Button"_s), Qt::LeftButton, {}, QPoint(8, 8));
    EXPECT_FALSE(panel->opened());
    // Three clicks, three signals: the resize of the collapsed panel must not raise one.
    EXPECT_EQ(changes.count(), 3);
}

TEST_F(WebPanelTest, InALayoutTheFormGetsTheCollapsedAndOpenHeights)
{
    QWidget page;
    auto *column = new QVBoxLayout(&page);
    auto *panel = new TWebPanel;
    panel->setOpenHeight(120);
    column->addWidget(panel);
    // The stretch takes the spare height of the page, so the panel gets just the height it asks
    // for.
    column->addStretch();
    page.resize(200, 400);
    page.show();
    // Applies the layout at once, without waiting for the event loop.
    column->activate();
    EXPECT_EQ(panel->height(), 120);

    panel->toggle();
    column->activate();
    EXPECT_EQ(panel->height(), 20);
    panel->toggle();
    column->activate();
    EXPECT_EQ(panel->height(), 120);
}

TEST_F(WebPanelTest, PanelThatCannotCloseStaysOpen)
{
    TWebPanel *panel = makePanel();
    panel->setCanClose(false);
    QSignalSpy changes(panel, &TWebPanel::changeOpenState);
    EXPECT_FALSE(panel->findChild<QLabel *>(u"Button"_s)->isVisible());
    EXPECT_EQ(panel->findChild<QLabel *>(u"CaptionText"_s)->cursor().shape(), Qt::ArrowCursor);

    panel->setOpenHeight(120);
    // The click cannot close the panel, but it still applies the open height and raises
    // changeOpenState once.
    QTest::mouseClick(panel->findChild<TWebFlatPanel *>(u"Caption"_s), Qt::LeftButton);
    EXPECT_TRUE(panel->opened());
    EXPECT_EQ(panel->height(), 120) << "the open height is applied again";
    EXPECT_EQ(changes.count(), 1);
}

// The state is keyed by the registry path, so panels with the same path share it. Each part below
// fills the store or reuses what the last panel left, then calls loaded() on a new panel.
TEST_F(WebPanelTest, RemembersItsStateUnderItsKey)
{
    const QString key = u"\\Software\\Morvane\\CRM\\Contacts\\Filters"_s;
    {
        TWebPanel *panel = makePanel(key);
        panel->loaded();
        EXPECT_TRUE(store->keys.contains(key)) << "a missing key is created";
        EXPECT_TRUE(panel->opened());
        EXPECT_EQ(panel->height(), 150);
        panel->setOpened(false);
        delete panel;
    }
    EXPECT_EQ(store->keys[key].value(u"Opened"_s), 0);
    EXPECT_EQ(store->keys[key].value(u"OpenHeight"_s), 150);

    // A second panel on the same key starts as the first one ended.
    TWebPanel *other = makePanel(key);
    // Differs from the stored 150 on purpose: loaded() must replace it, which shows when the panel
    // is opened again.
    other->setOpenHeight(90);
    other->loaded();
    EXPECT_FALSE(other->opened());
    EXPECT_EQ(other->height(), 20);
    other->toggle();
    EXPECT_EQ(other->height(), 150);

    // A stored open height under the bar is raised to the collapsed height.
    store->keys[key] = {{u"Opened"_s, 1}, {u"OpenHeight"_s, 5}};
    TWebPanel *small = makePanel(key);
    small->loaded();
    EXPECT_EQ(small->height(), 20);
    EXPECT_TRUE(small->opened());

    // A panel that fills its parent keeps its height but restores whether it is open.
    store->keys[key] = {{u"Opened"_s, 1}, {u"OpenHeight"_s, 60}};
    TWebPanel *client = makePanel(key);
    client->setAlignClient(true);
    // The stored 60 must be ignored here, leaving the 150 px that makePanel() set.
    client->loaded();
    EXPECT_EQ(client->height(), 150);
}

TEST_F(WebPanelTest, WithoutStoreToRegistryNothingIsReadOrWritten)
{
    store->keys[u"K"_s] = {{u"Opened"_s, 0}};
    TWebPanel *panel = makePanel();
    // The path is set but storing stays off. The stored 0 would close the panel if it were read,
    // so an open panel and zero reads both prove that it was not.
    panel->setRegistryPath(u"K"_s);
    QSignalSpy created(panel, &TWebPanel::created);
    panel->loaded();
    // The signal is raised by loaded() even when there is nothing to restore.
    EXPECT_EQ(created.count(), 1);
    EXPECT_TRUE(panel->opened());
    delete panel;
    EXPECT_EQ(store->reads, 0);
    EXPECT_EQ(store->keys.value(u"K"_s).value(u"Opened"_s), 0);
}

TEST(WebFlatPanel, PaintsTheCaptionGradient)
{
    TWebFlatPanel bar;
    bar.resize(100, 18);
    const QImage img = grabImage(&bar);
    EXPECT_EQ(img.pixelColor(50, 0), colorFromBgr(clWebCaptionTopBand));
    EXPECT_EQ(img.pixelColor(50, 2), colorFromBgr(clWhite));
    EXPECT_EQ(img.pixelColor(50, 17), colorFromBgr(clWebPanelCaption));
    const QColor middle = img.pixelColor(50, 9);
    // Row 9 lies between white at row 2 and the caption colour at row 17, so its red must be
    // strictly between the two.
    EXPECT_GT(middle.red(), colorFromBgr(clWebPanelCaption).red());
    EXPECT_LT(middle.red(), 255);

    // Bands round to the nearest value: 0, 127.5 -> 128, 255.
    QImage bands(1, 3, QImage::Format_RGB32);
    QPainter p(&bands);
    fillVerticalGradient(p, QRect(0, 0, 1, 3), Qt::black, Qt::white);
    // Painting has to be finished before the pixels are read.
    p.end();
    EXPECT_EQ(bands.pixelColor(0, 0), QColor(Qt::black));
    EXPECT_EQ(bands.pixelColor(0, 1), QColor(128, 128, 128));
    EXPECT_EQ(bands.pixelColor(0, 2), QColor(Qt::white));
}

} // namespace

TEST(WebPanelRegistryStore, PanelsRememberTheirStateInTheUserRegistryByDefault)
{
    const auto store = webPanelStateStore();
    // No store is set in this test, so there must be one by default, even after the fixture above
    // has passed null.
    ASSERT_TRUE(store);
    const QString key = u"\\Software\\Morvane\\CRM\\Panels\\Filter"_s;
    // The value must not exist beforehand; one left over from another run would fail here.
    EXPECT_FALSE(store->readInteger(key, u"Opened"_s).has_value());
    store->writeInteger(key, u"Opened"_s, 0);
    // A second registry object reads the value back, which shows that it left the store's own
    // memory.
    morvane::registry::Registry other;
    ASSERT_TRUE(other.openKey(key, false));
    EXPECT_EQ(other.readInteger(u"Opened"_s), 0);
    EXPECT_EQ(store->readInteger(key, u"Opened"_s), 0);
}
