/*
 * Works out tab strip geometry without touching a control: it turns offsets and rectangles written
 * for top tabs into those of the other sides, and splits buttons into rows numbered from 1. Rows
 * are filled in order, and the sequence is cut into groups where two neighbours cannot share a
 * row. Unless a ragged right edge is wanted, finishGroup then balances and stretches each group.
 */
#include "TabStripLayout.h"

#include <algorithm>

namespace {

QRect fromEdges(int left, int top, int right, int bottom)
{
    return QRect(left, top, right - left, bottom - top);
}

int rowWidth(const std::vector<TWebButtonLine> &buttons, std::size_t first, std::size_t last, int row)
{
    int width = 0;
    for (std::size_t i = first; i <= last; ++i)
        if (buttons[i].row == row)
            width += buttons[i].width;
    return width;
}

// Balances the rows of buttons first..last (moving buttons down while the upper row stays at least
// as wide as the lower one) and stretches each row to the available width.
void finishGroup(std::vector<TWebButtonLine> &buttons, std::size_t first, std::size_t last, int available)
{
    const int firstRow = buttons[first].row;
    const int lastRow = buttons[last].row;
    bool moved = true;
    while (moved) {
        moved = false;
        for (int upper = firstRow; upper < lastRow; ++upper) {
            // The upper row's last button is the one just before the lower row's first.
            std::size_t lastOfUpper = last + 1;
            for (std::size_t i = first; i <= last; ++i)
                if (buttons[i].row == upper)
                    lastOfUpper = i;
            if (lastOfUpper > last)
                continue;
            const int upperWidth = rowWidth(buttons, first, last, upper);
            const int lowerWidth = rowWidth(buttons, first, last, upper + 1);
            // The second test keeps a row from losing its sole button. For rows 60, 30 and 50,
            // moving the 30 leaves 60 against 50, so it goes down. Buttons move only downwards, so
            // the loop ends.
            if (upperWidth - buttons[lastOfUpper].width >= lowerWidth &&
                upperWidth > buttons[lastOfUpper].width) {
                buttons[lastOfUpper].row = upper + 1;
                moved = true;
            }
        }
    }
    for (int row = firstRow; row <= lastRow; ++row) {
        std::vector<std::size_t> members;
        for (std::size_t i = first; i <= last; ++i)
            if (buttons[i].row == row)
                members.push_back(i);
        if (members.empty())
            continue;
        int width = rowWidth(buttons, first, last, row);
        // Hands out the missing pixels one by one in turn: 30 and 50 in a row of 100 become 40 and
        // 60.
        for (std::size_t k = 0; width < available; k = (k + 1) % members.size(), ++width)
            ++buttons[members[k]].width;
    }
}

} // namespace

// Offsets are signed, and dT belongs to the side with the tabs. A dT of 24 on a 200 by 100
// rectangle leaves y 24 to 100 for top tabs, y 0 to 76 for bottom and x 0 to 176 for right.
QRect dxOffsetRect(const QRect &source, TWebTabPosition position, int dL, int dT, int dR, int dB)
{
    const int l = source.left();
    const int t = source.top();
    const int r = source.left() + source.width();
    const int b = source.top() + source.height();
    switch (position) {
    case dxtpTop:
        return fromEdges(l + dL, t + dT, r + dR, b + dB);
    case dxtpBottom:
        return fromEdges(l + dL, t - dB, r + dR, b - dT);
    case dxtpLeft:
        return fromEdges(l + dT, t + dL, r + dB, b + dR);
    case dxtpRight:
        return fromEdges(l - dB, t + dL, r - dT, b + dR);
    }
    return source;
}

// For a 200 by 100 control, strip edges 10, 0, 60, 24 become y 76 to 100 for bottom tabs, and x
// 176 to 200 with y 10 to 60 for right tabs.
QRect MapStripRect(int left, int top, int right, int bottom, TWebTabPosition position, QSize control)
{
    switch (position) {
    case dxtpTop:
        return fromEdges(left, top, right, bottom);
    case dxtpBottom:
        return fromEdges(left, control.height() - bottom, right, control.height() - top);
    case dxtpLeft:
        return fromEdges(top, left, bottom, right);
    case dxtpRight:
        return fromEdges(control.width() - bottom, left, control.width() - top, right);
    }
    return {};
}

int CalcMultiLineRows(std::vector<TWebButtonLine> &buttons, int availableWidth, bool raggedRight)
{
    if (buttons.empty())
        return 0;
    // Rows are decided by the natural widths, while stretching and the limit for wide buttons
    // overwrite those in the list.
    std::vector<int> original;
    original.reserve(buttons.size());
    for (const TWebButtonLine &b : buttons)
        original.push_back(b.width);

    int row = 1;
    int used = 0;
    std::size_t groupStart = 0;
    for (std::size_t i = 0; i < buttons.size(); ++i) {
        const int width = original[i];
        // A pair that fits exactly shares a row, so only a pair wider than the row ends the group;
        // otherwise the group's stretched row would get the next button on top.
        if (i > 0 && (width >= availableWidth || width + original[i - 1] > availableWidth)) {
            if (!raggedRight)
                finishGroup(buttons, groupStart, i - 1, availableWidth);
            groupStart = i;
        }
        if (width < availableWidth) {
            if (used + width > availableWidth) {
                ++row;
                used = width;
            } else {
                used += width;
            }
            buttons[i].row = row;
        } else {
            // A button as wide as the row or wider is cut to the row and stands alone, so the row
            // count advances before it if the current row is in use, and again after it.
            buttons[i].width = availableWidth;
            if (used > 0)
                ++row;
            buttons[i].row = row;
            ++row;
            used = 0;
        }
    }
    if (!raggedRight)
        finishGroup(buttons, groupStart, buttons.size() - 1, availableWidth);
    // After a full-width button the counter is already one too high, so the last button's row
    // gives the count.
    return buttons.back().row;
}

// Rotates the rows so that activeRow becomes the last: with 3 rows and row 1 active, rows 1, 2, 3
// become 3, 1, 2.
int MoveRowLast(int row, int activeRow, int rowCount)
{
    if (rowCount <= 0 || activeRow == rowCount)
        return row;
    return ((row + rowCount - activeRow - 1) % rowCount) + 1;
}
