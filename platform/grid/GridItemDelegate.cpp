/*
 * Prepares and paints grid cells. For each cell paint calls initStyleOption, which adds the
 * column's alignment or picture and then the hook's choices, and only after that decides who draws
 * the text. Plain one-line texts go through drawText and the cache behind laidOut; for all others
 * the style draws the whole cell. The cache is keyed by font and text and is changed from const
 * methods, so it is mutable.
 */
#include "GridItemDelegate.h"

#include "CellText.h"
#include "GridControl.h"

#include <QApplication>
#include <QFontMetricsF>
#include <QIcon>
#include <QPainter>
#include <QTreeView>
#include <algorithm>

namespace morvane::grid {

// The grid is also the QObject parent, so the delegate is deleted along with the grid that m_grid
// points to.
GridItemDelegate::GridItemDelegate(GridControl *grid) : QStyledItemDelegate(grid), m_grid(grid) {}

namespace {

// Texts kept per font before the cache starts again: a few screens of distinct cells.
constexpr qsizetype kCachedTexts = 4096;
// The hook may pick a font per cell, so several are kept; a ninth font empties the whole cache.
constexpr std::size_t kCachedFonts = 8;

// A text the style would lay out as one line of its own glyphs and draw as we do: no line
// breaks or controls, no right-to-left run, no trailing space (the style leaves trailing spaces
// out of the width it aligns and elides by).
bool isPlainLine(const QString &text)
{
    // The empty test must come first, as back() needs at least one character.
    if (text.isEmpty() || text.back().isSpace())
        return false;
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        // 0x2028 and 0x2029 are the Unicode line and paragraph separators. A surrogate pair starts
        // with its high half, so testing that half turns away characters beyond 16 bits.
        if (u < 0x20 || u == 0x7f || u == 0x2028 || u == 0x2029 || c.isHighSurrogate() ||
            c.direction() == QChar::DirR || c.direction() == QChar::DirAL)
            return false;
    }
    return true;
}

// Line is a private type of the delegate, which a free function cannot name; as a template
// parameter the member functions can pass it in.
template <class Line> Line layLine(const QFont &font, const QString &text)
{
    Line line;
    line.text = QStaticText(text);
    // Without this QStaticText guesses the format, and a cell holding "<b>x</b>" could be drawn as
    // rich text.
    line.text.setTextFormat(Qt::PlainText);
    line.text.prepare(QTransform(), font);
    line.width = QFontMetricsF(font).horizontalAdvance(text);
    return line;
}

} // namespace

QString GridItemDelegate::displayText(const QVariant &value, const QLocale &) const
{
    return cellText(value);
}

// Finds or makes the layout of a text in a font. The reference is good only until the next call,
// which may clear or regrow the containers; it is not const so that drawText can store the elided
// form in the entry.
GridItemDelegate::LaidOut &GridItemDelegate::laidOut(const QFont &font, const QString &text) const
{
    auto cache =
        std::find_if(m_cache.begin(), m_cache.end(), [&](const FontCache &c) { return c.font == font; });
    if (cache == m_cache.end()) {
        if (m_cache.size() >= kCachedFonts)
            m_cache.clear();
        m_cache.push_back({font, {}});
        // push_back may move the vector's storage, so the iterator is taken again.
        cache = m_cache.end() - 1;
    }
    if (auto found = cache->texts.find(text); found != cache->texts.end())
        return *found;
    // Only this font's texts are dropped; those of the other fonts stay.
    if (cache->texts.size() >= kCachedTexts)
        cache->texts.clear();
    LaidOut entry;
    entry.whole = layLine<Line>(font, text);
    return *cache->texts.insert(text, std::move(entry));
}

void GridItemDelegate::drawText(QPainter *painter, const QStyleOptionViewItem &option,
                                const QString &text) const
{
    // As the style does: inside the cell less the focus frame's margin, centred on the line's
    // height, elided at the right when it does not fit.
    const QStyle *style = option.widget ? option.widget->style() : QApplication::style();
    const int margin = style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, option.widget) + 1;
    const QRect rect = option.rect.adjusted(margin, 0, -margin, 0);
    const QFontMetricsF metrics(option.font);
    const int height = qRound(metrics.ascent() + metrics.descent());
    const qreal top = rect.top() + (rect.height() - height) / 2;

    LaidOut &laid = laidOut(option.font, text);
    const Line *line = &laid.whole;
    if (line->width > rect.width()) {
        // One elided form is kept per text. Repaints at the same width reuse it, while a resized
        // column, or the same text in a column of another width, lays it out again.
        if (laid.elidedAt != rect.width()) {
            laid.elided =
                layLine<Line>(option.font, metrics.elidedText(text, option.textElideMode, rect.width()));
            laid.elidedAt = rect.width();
        }
        line = &laid.elided;
        // The space is too narrow for anything to be left of the text.
        if (line->text.text().isEmpty())
            return;
    }
    qreal left = rect.left();
    const Qt::Alignment horizontal = QStyle::visualAlignment(option.direction, option.displayAlignment);
    // In a space 100 wide, a line of 60 moves by 40 when right-aligned and by 20 when centred;
    // otherwise it stays at the left edge.
    if (horizontal & Qt::AlignRight)
        left += rect.width() - line->width;
    else if (horizontal & Qt::AlignHCenter)
        left += (rect.width() - line->width) / 2;

    // Disabled wins over inactive: a disabled cell keeps its group even in a window that is not
    // active.
    QPalette::ColorGroup group = option.state & QStyle::State_Enabled ? QPalette::Normal : QPalette::Disabled;
    if (group == QPalette::Normal && !(option.state & QStyle::State_Active))
        group = QPalette::Inactive;
    // With a hook set, initStyleOption has cleared the selected state, so the pen is the hook's
    // text colour; without one a selected cell gets the highlighted text colour.
    painter->setPen(option.palette.color(
        group, option.state & QStyle::State_Selected ? QPalette::HighlightedText : QPalette::Text));
    painter->setFont(option.font);
    painter->drawStaticText(QPointF(left, top), line->text);
}

void GridItemDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option,
                             const QModelIndex &index) const
{
    QStyleOptionViewItem opt = option;
    initStyleOption(&opt, index);
    const QStyle *style = opt.widget ? opt.widget->style() : QApplication::style();
    // drawText knows no wrapping, icons, check boxes or right-to-left layout, so cells with these
    // are left to the style. The test uses the text after the hook, which may have changed it.
    const bool ownText =
        (opt.features & QStyleOptionViewItem::HasDisplay) &&
        !(opt.features & (QStyleOptionViewItem::WrapText | QStyleOptionViewItem::HasDecoration |
                          QStyleOptionViewItem::HasCheckIndicator)) &&
        !(opt.state & QStyle::State_Editing) && opt.direction == Qt::LeftToRight &&
        opt.textElideMode == Qt::ElideRight && isPlainLine(opt.text);
    if (!ownText) {
        style->drawControl(QStyle::CE_ItemViewItem, &opt, painter, opt.widget);
        return;
    }
    const QString text = opt.text;
    opt.text.clear(); // the style draws the background, selection and focus
    style->drawControl(QStyle::CE_ItemViewItem, &opt, painter, opt.widget);
    // The clip, pen and font set for this text must not carry over to the next cell.
    painter->save();
    painter->setClipRect(opt.rect);
    drawText(painter, opt, text);
    painter->restore();
}

void GridItemDelegate::initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const
{
    QStyledItemDelegate::initStyleOption(option, index);
    const QString field = m_grid->fieldNameOfColumn(index.column());
    // No alignment set is zero and keeps what the base class chose.
    if (const Qt::Alignment alignment = m_grid->columnAlignment(field))
        option->displayAlignment = alignment | Qt::AlignVCenter;
    if (const QPixmap image = m_grid->columnImage(field, m_grid->sourceRowOf(index)); !image.isNull()) {
        // The picture stands for the value.
        option->icon = QIcon(image);
        option->decorationSize = image.size();
        option->features |= QStyleOptionViewItem::HasDecoration;
        option->features &= ~QStyleOptionViewItem::HasDisplay;
        option->text.clear();
    }
    const CellStyleHook &hook = m_grid->cellStyleHook();
    if (!hook)
        return;
    const QTreeView *view = m_grid->view();
    CellDrawInfo info;
    info.grid = m_grid;
    info.node = index;
    info.selected = option->state & QStyle::State_Selected;
    const QModelIndex current = view->currentIndex();
    // Focus covers the whole row, so the column is not compared. The parent is, because row
    // numbers start again under each parent: row 2 of one group is not row 2 of another.
    info.focused = current.isValid() && current.row() == index.row() && current.parent() == index.parent();
    info.gridFocused = view->hasFocus();
    info.groupRow = m_grid->isGroupRow(index);
    info.indexInParent = index.row();
    // Counts the ancestors: a top-level row has level 0, a row under two nested groups level 2.
    for (QModelIndex p = index.parent(); p.isValid(); p = p.parent())
        ++info.level;
    info.sourceRow = m_grid->sourceRowOf(index);

    CellStyle style;
    // The focused row starts with the selection colours even when it is not selected. Otherwise a
    // background supplied by the model goes before the palette's base colour.
    if (info.selected || info.focused) {
        style.background = info.gridFocused ? m_grid->highlightColor() : m_grid->hideSelectionColor();
        style.textColor = m_grid->selectionTextColor();
    } else {
        style.background = option->backgroundBrush.style() != Qt::NoBrush
                               ? option->backgroundBrush.color()
                               : option->palette.color(QPalette::Base);
        style.textColor = option->palette.color(QPalette::Text);
    }
    style.font = option->font;
    style.text = option->text;
    // The hook starts from the finished defaults and may change any of them; what it leaves alone
    // is copied back below, so a hook that does nothing still shows the selection colours.
    hook(info, style);

    // The hook's colours win over the style's selection painting.
    option->state &= ~QStyle::State_Selected;
    option->backgroundBrush = style.background;
    option->palette.setColor(QPalette::Text, style.textColor);
    option->palette.setColor(QPalette::WindowText, style.textColor);
    option->font = style.font;
    option->text = style.text;
}

} // namespace morvane::grid
