#pragma once

// Pure geometry of the tab strip: rectangles written as if the tabs were on top are turned into
// rectangles for the actual tab position, and buttons are spread over rows in a multi-line strip.

#include "WebPageControlTypes.h"

#include <QRect>
#include <QSize>

#include <vector>

// Applies offsets written for top tabs (left, top, right, bottom) to a rectangle for the given side.
QRect dxOffsetRect(const QRect &source, TWebTabPosition position, int dL, int dT, int dR, int dB);

// Maps a rectangle in strip terms (x along the strip from its start, y across it from the strip's
// outer edge) to the coordinates of a control of the given size. Edges are exclusive on the right
// and bottom, as the painters compute them.
QRect MapStripRect(int left, int top, int right, int bottom, TWebTabPosition position, QSize control);

struct TWebButtonLine
{
    int width = 0; // in: the button's width; out: its width after cutting or stretching
    int row = 1;   // out: 1-based row
};

// Spreads buttons over rows of the available width; unless raggedRight, rows are balanced and
// stretched to the full width. Returns the number of rows (0 without buttons).
int CalcMultiLineRows(std::vector<TWebButtonLine> &buttons, int availableWidth, bool raggedRight);

// Renumbers the rows so that activeRow becomes the last one (the one next to the page).
int MoveRowLast(int row, int activeRow, int rowCount);
