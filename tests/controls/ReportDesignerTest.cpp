/*
 * Drives the report designer in three ways: through its editing methods, through mouse events on
 * its canvas, and through its buttons. Whatever the way, the result is read back from
 * reportTemplate and compared with the expected bands, objects and rectangles in millimetres.
 * Editing acts on the current selection, which moves to whatever was added last, so the order of
 * calls matters. The last test switches the language of the shared translator and has to set it
 * back.
 */
#include "ReportDesigner.h"
#include "InterfaceTexts.h"
#include "TestSupport.h"
#include "Translator.h"

#include <QComboBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

using namespace morvane::report;

namespace {

// The SQL and the text object go to the MasterData band because it was added last and is still
// selected.
TEST(ReportDesigner, EditsBandsAndObjects)
{
    ReportDesigner designer;
    designer.addBand(BandKind::PageHeader);
    designer.addBand(BandKind::MasterData);
    designer.setDatasetSql(QStringLiteral("SELECT Name FROM xr_Contact"));
    designer.addObject(ObjectKind::Text);
    designer.setSelectedText(QStringLiteral("[Name]"));
    designer.setSelectedFrame(true);
    designer.setSelectedFont({QStringLiteral("DejaVu Serif"), 12, true, false});
    designer.moveSelected(20, 3); // the band is 5 mm high: the object stays inside it
    designer.resizeSelected(10, -1);
    designer.moveSelected(-50, 0); // and never left of the band
    // The new line becomes the selected object, so the delete removes it and the text object
    // stays.
    designer.addObject(ObjectKind::Line);
    designer.deleteSelected();

    const ReportTemplate &t = designer.reportTemplate();
    ASSERT_EQ(t.bands.size(), 2u);
    EXPECT_EQ(t.bands[0].kind, BandKind::PageHeader);
    EXPECT_EQ(t.bands[1].kind, BandKind::MasterData);
    EXPECT_EQ(t.bands[1].dataset, QStringLiteral("Data"));
    ASSERT_EQ(t.datasets.size(), 1u);
    EXPECT_EQ(t.datasets[0].sql, QStringLiteral("SELECT Name FROM xr_Contact"));
    ASSERT_EQ(t.bands[1].objects.size(), 1u);
    const ReportObject &o = t.bands[1].objects[0];
    EXPECT_EQ(o.text, QStringLiteral("[Name]"));
    EXPECT_TRUE(o.frame);
    EXPECT_EQ(o.font, (ReportFont{QStringLiteral("DejaVu Serif"), 12, true, false}));
    // Moving down has no effect, as the object fills the height of the band, and moving left stops
    // at 0. The size grows by 10 and shrinks by 1 from 30 by 5.
    EXPECT_EQ(o.rect, QRectF(0, 0, 40, 4));

    // Deleting a band takes its objects with it.
    designer.select(1);
    designer.deleteSelected();
    EXPECT_EQ(designer.reportTemplate().bands.size(), 1u);
    // The selection falls back to the remaining band.
    EXPECT_EQ(designer.selectedBand(), 0);
}

TEST(ReportDesigner, MouseMovesAndResizesAndSaveGivesTheTemplate)
{
    ReportTemplate t;
    ReportBand band{BandKind::Title, 30, {}, {}, {}};
    ReportObject o;
    o.rect = QRectF(10, 5, 40, 10);
    o.text = QStringLiteral("Title");
    band.objects.push_back(o);
    t.bands.push_back(band);
    ReportDesigner designer;
    designer.resize(900, 600);
    designer.setTemplate(t);
    designer.show();
    QWidget *canvas = designer.findChild<QWidget *>(QStringLiteral("designCanvas"));
    ASSERT_TRUE(canvas);

    // Pixels per millimetre, used to turn positions in the band into canvas points.
    const double s = ReportDesigner::scale();
    // The band's area starts 6 + 16 pixels down and 20 pixels in.
    const QPoint inside(20 + qRound(20 * s), 22 + qRound(10 * s));
    // The press is at 20, 10 mm, well inside the object, so the drag moves it: 10 mm right and 4
    // mm down takes it from 10, 5 to 20, 9.
    QTest::mousePress(canvas, Qt::LeftButton, {}, inside);
    QTest::mouseMove(canvas, inside + QPoint(qRound(10 * s), qRound(4 * s)));
    QTest::mouseRelease(canvas, Qt::LeftButton, {}, inside + QPoint(qRound(10 * s), qRound(4 * s)));
    EXPECT_EQ(designer.reportTemplate().bands[0].objects[0].rect, QRectF(20, 9, 40, 10));

    // After the move the object ends at 60, 19 mm. Two pixels inside that corner the drag resizes
    // instead of moving, and 5 mm to the right make the width 45.
    const QPoint corner(20 + qRound(60 * s) - 2, 22 + qRound(19 * s) - 2);
    QTest::mousePress(canvas, Qt::LeftButton, {}, corner);
    QTest::mouseMove(canvas, corner + QPoint(qRound(5 * s), 0));
    QTest::mouseRelease(canvas, Qt::LeftButton, {}, corner + QPoint(qRound(5 * s), 0));
    EXPECT_EQ(designer.reportTemplate().bands[0].objects[0].rect, QRectF(20, 9, 45, 10));

    QSignalSpy saved(&designer, &ReportDesigner::saveRequested);
    // The button is found by its caption, so this needs the English interface.
    for (QPushButton *b : designer.findChildren<QPushButton *>())
        if (b->text() == QStringLiteral("Save"))
            b->click();
    ASSERT_EQ(saved.size(), 1);
    // The saved bytes must load into a template equal to the one in the designer.
    EXPECT_EQ(loadTemplate(saved[0][0].toByteArray(), QStringLiteral("x")), designer.reportTemplate());
}

} // namespace

TEST(ReportDesigner, SpeaksTheProgramsLanguage)
{
    auto &translator = morvane::i18n::translator();
    ASSERT_TRUE(translator.load(morvane::test::binDir() + QStringLiteral("/MorvaneCRM.mld")));
    // Set before the designer is made, to check the texts it is built with.
    translator.setLanguage(morvane::i18n::Language::Russian);
    ReportDesigner designer;
    QStringList buttons;
    for (const QPushButton *button : designer.findChildren<QPushButton *>())
        buttons << button->text();
    EXPECT_TRUE(buttons.contains(QStringLiteral("Добавить полосу"))) << buttons.join(u'|').toStdString();
    EXPECT_TRUE(buttons.contains(QStringLiteral("Сохранить")));
    // value(0) gives a null pointer when there is no combo box, which the next check catches.
    const QComboBox *bands = designer.findChildren<QComboBox *>().value(0);
    ASSERT_TRUE(bands);
    EXPECT_EQ(bands->currentText(), QStringLiteral("Данные"));
    // Made in Russian, it follows a switch to English and back.
    const morvane::test::LanguageSwitch result = morvane::test::switchToEnglishAndBack(&designer);
    EXPECT_TRUE(result.leftovers.isEmpty()) << result.leftovers.join(u'\n').toStdString();
    EXPECT_TRUE(result.english.contains(QStringLiteral("QPushButton: Add band")));
    // The translator is shared by the whole program. Left in Russian, it would break tests that
    // look for English captions.
    translator.setLanguage(morvane::i18n::Language::English);
}
