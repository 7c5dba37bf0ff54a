/*
 * Checks that the placement of a form survives a trip through the registry: one widget is saved
 * under a named key, and another, or the same one, is loaded from it. The fixture points the
 * storage at the options key, supplies a form with known bounds and records message boxes. Between
 * saving and loading, tests open the same key themselves to read or spoil the stored values. The
 * last test breaks the registry file itself and expects error boxes with form and file left as
 * they were.
 */
#include "StorageLib.h"
#include "CoreFixtures.h"
#include "Registry.h"

#include <QDir>
#include <QFile>
#include <QWidget>

#include <gtest/gtest.h>

namespace {

const QString kOptions = QStringLiteral("\\Software\\Morvane\\CRM\\Options");

class StorageTest : public testing::Test
{
protected:
    void SetUp() override
    {
        // Must be the same key openPlacement() builds on, or the tests would inspect another place
        // than the one the storage writes to.
        GetStorage()->Key = kOptions;
        // The object name turns up in the error texts, while the registry key comes from the name
        // passed to the call.
        form.setObjectName(QStringLiteral("frmMessage"));
        form.setGeometry(50, 60, 300, 200);
    }

    morvane::registry::Registry openPlacement()
    {
        morvane::registry::Registry registry;
        registry.openKey(kOptions + QStringLiteral("\\EmailMessageEditForm"), true);
        return registry;
    }

    QWidget form;
    morvane::test::MessageRecorder boxes;
};

TEST_F(StorageTest, NormalPlacementRoundTripsThroughTheNamedKey)
{
    form.move(120, 80);
    form.resize(640, 480);
    GetStorage()->SaveFormPlacement(&form, QStringLiteral("EmailMessageEditForm"));
    auto registry = openPlacement();
    // WindowState is 0 for a normal window and 2 for a maximized one.
    EXPECT_EQ(registry.readInteger(QStringLiteral("WindowState")), 0);
    EXPECT_EQ(registry.readInteger(QStringLiteral("Width")), 640);

    QWidget other;
    // Bounds unlike the saved ones, so a load that did nothing would fail below.
    other.setGeometry(1, 2, 30, 40);
    GetStorage()->LoadFormPlacement(&other, QStringLiteral("EmailMessageEditForm"));
    EXPECT_EQ(other.pos(), QPoint(120, 80));
    EXPECT_EQ(other.size(), QSize(640, 480));
    EXPECT_FALSE(other.windowState() & Qt::WindowMaximized);
    EXPECT_TRUE(boxes.texts.isEmpty());
}

TEST_F(StorageTest, MaximizedFormReopensMaximizedKeepingItsDesignedBounds)
{
    form.setWindowState(Qt::WindowMaximized);
    GetStorage()->SaveFormPlacement(&form, QStringLiteral("EmailMessageEditForm"));
    auto registry = openPlacement();
    EXPECT_EQ(registry.readInteger(QStringLiteral("WindowState")), 2);
    registry.writeInteger(QStringLiteral("Left"), 999); // not read for a maximized window

    QWidget other;
    other.setGeometry(10, 20, 300, 200);
    GetStorage()->LoadFormPlacement(&other, QStringLiteral("EmailMessageEditForm"));
    EXPECT_TRUE(other.windowState() & Qt::WindowMaximized);
    EXPECT_EQ(other.geometry(), QRect(10, 20, 300, 200));
}

TEST_F(StorageTest, UnreadableOrMissingValuesKeepTheFormsOwn)
{
    {
        // The inner block destroys this registry object before the form is loaded.
        auto registry = openPlacement();
        // Left is text and WindowState a string where an integer is expected, so both count as
        // unreadable. Top is a proper integer and is taken: x stays 50, y becomes 90.
        registry.writeString(QStringLiteral("Left"), QStringLiteral("wide"));
        registry.writeString(QStringLiteral("WindowState"), QStringLiteral("2"));
        registry.writeInteger(QStringLiteral("Top"), 90);
    }
    GetStorage()->LoadFormPlacement(&form, QStringLiteral("EmailMessageEditForm"));
    EXPECT_FALSE(form.windowState() & Qt::WindowMaximized);
    EXPECT_EQ(form.geometry(), QRect(50, 90, 300, 200));
    EXPECT_TRUE(boxes.texts.isEmpty());
}

TEST_F(StorageTest, DamagedRegistryShowsTheRussianErrorAndKeepsThePlacement)
{
    const QString file = morvane::registry::Registry::defaultFileName();
    // QFile does not create missing folders, so the path has to exist before the open.
    QDir().mkpath(QFileInfo(file).path());
    QFile damaged(file);
    ASSERT_TRUE(damaged.open(QIODevice::WriteOnly));
    damaged.write("{ not a registry");
    damaged.close();

    GetStorage()->LoadFormPlacement(&form, QStringLiteral("EmailMessageEditForm"));
    GetStorage()->SaveFormPlacement(&form, QStringLiteral("EmailMessageEditForm"));
    ASSERT_EQ(boxes.texts.size(), 2);
    EXPECT_TRUE(boxes.texts[0].startsWith(QStringLiteral("Ошибка чтения настроек формы [frmMessage]\n")))
        << qPrintable(boxes.texts[0]);
    EXPECT_TRUE(boxes.texts[1].startsWith(QStringLiteral("Ошибка записи настроек формы [frmMessage]\n")));
    // Longer than the heading alone, so a reason follows the line break.
    EXPECT_GT(boxes.texts[1].size(), QStringLiteral("Ошибка записи настроек формы [frmMessage]\n").size());
    EXPECT_EQ(boxes.types, (QList<TMsgDlgType>{mtError, mtError}));
    EXPECT_EQ(form.geometry(), QRect(50, 60, 300, 200));
    damaged.open(QIODevice::ReadOnly);
    // The failed save must not replace the damaged file.
    EXPECT_EQ(damaged.readAll(), QByteArray("{ not a registry"));
}

} // namespace
