/*
 * Checks the zoom steps, the page keys and the fitting views of the report preview on small
 * reports built in memory. Page numbers are counted from 0 and zoom is a whole number.
 */
#include "ReportPreview.h"

#include <QTest>

#include <gtest/gtest.h>

using namespace morvane::report;

namespace {

// Makes upright pages of 210 by 297, each with one text numbered from 1.
PreparedReport pages(int count)
{
    PreparedReport report;
    for (int i = 0; i < count; ++i) {
        PreparedItem item;
        item.rect = QRectF(10, 10, 100, 10);
        item.text = QStringLiteral("Page %1").arg(i + 1);
        report.pages.push_back(PreparedPage{QSizeF(210, 297), {item}});
    }
    return report;
}

// A step is 10 and is skipped when it would go below 5: 15 becomes 5, but 14 stays 14.
TEST(ReportPreview, ZoomSteps)
{
    ReportPreview preview;
    const struct
    {
        int start;
        bool decrease;
        int expected;
    } cases[] = {{14, true, 14}, {15, true, 5},     {100, true, 90},
                 {5, true, 5},   {100, false, 110}, {990, false, 1000}};
    for (const auto &c : cases) {
        preview.setZoom(c.start);
        if (c.decrease)
            preview.decreaseZoom();
        else
            preview.increaseZoom();
        EXPECT_EQ(preview.zoom(), c.expected) << c.start;
    }
}

// The steps build on each other. Page keys stop at the first and last page, and with Ctrl they
// jump there.
TEST(ReportPreview, PageKeys)
{
    ReportPreview preview;
    preview.resize(600, 500);
    preview.setReport(pages(5));
    preview.setZoom(50);
    const struct
    {
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        int expected;
    } steps[] = {
        {Qt::Key_PageUp, Qt::NoModifier, 0},        {Qt::Key_PageDown, Qt::NoModifier, 1},
        {Qt::Key_PageDown, Qt::NoModifier, 2},      {Qt::Key_PageUp, Qt::NoModifier, 1},
        {Qt::Key_PageDown, Qt::ControlModifier, 4}, {Qt::Key_PageDown, Qt::NoModifier, 4},
        {Qt::Key_PageUp, Qt::ControlModifier, 0},
    };
    for (const auto &s : steps) {
        QTest::keyClick(&preview, s.key, s.modifiers);
        EXPECT_EQ(preview.currentPage(), s.expected) << s.key << " " << int(s.modifiers);
    }
}

TEST(ReportPreview, ViewsFitThePage)
{
    ReportPreview preview;
    preview.resize(820, 600);
    preview.setReport(pages(3));
    preview.showPageWidth();
    const int width = preview.zoom();
    preview.showOnePage();
    const int whole = preview.zoom();
    preview.showTwoPages();
    EXPECT_EQ(preview.columns(), 2);
    // The view is wider than tall and the page taller than wide, so fitting the width allows more
    // zoom than fitting the whole page. Two pages side by side can never need more.
    EXPECT_GT(width, whole);
    EXPECT_LE(preview.zoom(), whole);
    EXPECT_GE(whole, 40);
}

} // namespace
