/*
 * Builds three vertical splitters inside a horizontal one and keeps the user's arrangement of them
 * as text in the registry. A handle dragged in eventFilter ends in DropItem, which picks an index
 * and hands it to MoveItem; from there changed() stores the text and emits the signal. Restore
 * goes the other way through SetArrangement, with m_applying set so that its moves are not stored
 * again. The splitters themselves hold the order of the items, while m_items only knows which
 * exist. Items must be added before Restore, since names not yet known are skipped.
 */
#include "HomeLayout.h"

#include "Registry.h"
#include "RegistryRoutines.h"
#include "Translator.h"

#include <QApplication>
#include <QDrag>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMimeData>
#include <QMouseEvent>
#include <QSplitter>
#include <QVBoxLayout>

using namespace Qt::Literals::StringLiterals;
using morvane::i18n::msg;

namespace {

// Marks a drag as carrying the name of an item; the columns accept no drag that lacks this format.
const char *const kMime = "application/x-morvane-home-item";
const QString kValue = u"Layout"_s;

} // namespace

THomeLayout::THomeLayout(QWidget *parent) : QFrame(parent)
{
    setObjectName(u"dxLayoutControl"_s);
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 4);
    m_columns = new QSplitter(Qt::Horizontal, this);
    m_columns->setChildrenCollapsible(false);
    layout->addWidget(m_columns);
    const QString names[] = {u"dxLeftGroup"_s, u"dxCenterGroup"_s, u"dxRightGroup"_s};
    const QString captions[] = {u"Left group"_s, u"Middle group"_s, u"Right group"_s};
    for (int g = 0; g < 3; ++g) {
        auto *frame = new QFrame(m_columns);
        frame->setObjectName(names[g]);
        frame->setAcceptDrops(true);
        // The frames are plain QFrames, so their drag and drop events are handled in this class's
        // eventFilter.
        frame->installEventFilter(this);
        auto *column = new QVBoxLayout(frame);
        column->setContentsMargins(2, 2, 2, 2);
        m_captions[g] = morvane::i18n::translatedText(new QLabel(frame), captions[g]);
        m_groups[g] = new QSplitter(Qt::Vertical, frame);
        m_groups[g]->setChildrenCollapsible(false);
        column->addWidget(m_captions[g]);
        column->addWidget(m_groups[g], 1);
        m_groupFrames[g] = frame;
        m_columns->addWidget(frame);
        connect(m_groups[g], &QSplitter::splitterMoved, this, &THomeLayout::changed);
    }
    connect(m_columns, &QSplitter::splitterMoved, this, &THomeLayout::changed);
    // Comes last because it touches the captions and frames of all three columns.
    SetCustomizing(false);
}

// Wraps the panel in a box with a drag handle above it. The box carries the item's name as its
// object name, which is how ItemsIn and Arrangement recognize it in a splitter. Names must be
// unique, as find returns the first match, and free of the separators ; , : and = used in the
// stored text.
void THomeLayout::AddItem(Group group, const QString &name, const QString &caption, QWidget *panel,
                          std::intptr_t tag)
{
    Item item;
    item.name = name;
    item.caption = caption;
    item.tag = tag;
    item.panel = panel;
    item.box = new QWidget;
    item.box->setObjectName(name);
    auto *layout = new QVBoxLayout(item.box);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    item.handle = new QLabel(u"\u2630 "_s + caption.trimmed(), item.box);
    item.handle->setCursor(Qt::OpenHandCursor);
    item.handle->setStyleSheet(u"background: rgb(210, 210, 210); padding: 2px;"_s);
    item.handle->installEventFilter(this);
    // An item added during customizing gets its handle at once, without another SetCustomizing.
    item.handle->setVisible(m_customizing);
    layout->addWidget(item.handle);
    layout->addWidget(panel, 1);
    m_groups[group]->addWidget(item.box);
    m_items << item;
}

void THomeLayout::SetItemCaption(const QString &name, const QString &caption)
{
    if (Item *item = find(name)) {
        item->caption = caption;
        item->handle->setText(u"\u2630 "_s + caption.trimmed());
    }
}

// The pointer leads into m_items, so it must not be kept across an AddItem. An unknown name gives
// nullptr.
THomeLayout::Item *THomeLayout::find(const QString &name)
{
    for (Item &item : m_items)
        if (item.name == name)
            return &item;
    return nullptr;
}

const THomeLayout::Item *THomeLayout::find(const QString &name) const
{
    return const_cast<THomeLayout *>(this)->find(name);
}

QStringList THomeLayout::ItemNames() const
{
    QStringList names;
    for (const Item &item : m_items)
        names << item.name;
    return names;
}

// Reads the splitter from top to bottom; m_items would give the order of adding, which moves do
// not change.
QStringList THomeLayout::ItemsIn(Group group) const
{
    QStringList names;
    for (int i = 0; i < m_groups[group]->count(); ++i)
        names << m_groups[group]->widget(i)->objectName();
    return names;
}

QWidget *THomeLayout::ItemPanel(const QString &name) const
{
    const Item *item = find(name);
    return item ? item->panel : nullptr;
}

std::intptr_t THomeLayout::ItemTag(const QString &name) const
{
    const Item *item = find(name);
    return item ? item->tag : 0;
}

bool THomeLayout::MoveItem(const QString &name, Group group, int index)
{
    Item *item = find(name);
    if (!item)
        return false;
    QSplitter *target = m_groups[group];
    const int present = target->indexOf(item->box);
    // The index counts places without the item itself. Moving the first of three items to index 3
    // of its own column leaves a count of 2, so it is clamped to 2, the last place.
    int count = target->count() - (present >= 0 ? 1 : 0);
    index = std::clamp(index, 0, count);
    // insertWidget takes the widget out of its present place first.
    target->insertWidget(index, item->box);
    // Qt hides a widget when it gets a new parent, as happens on a move to another column.
    item->box->show();
    changed();
    return true;
}

void THomeLayout::SetCustomizing(bool on)
{
    m_customizing = on;
    for (int g = 0; g < 3; ++g) {
        m_captions[g]->setVisible(on);
        m_groupFrames[g]->setFrameShape(on ? QFrame::Box : QFrame::NoFrame);
    }
    for (Item &item : m_items)
        item.handle->setVisible(on);
}

// Gives for example "G0=a:120,b:80;G1=;G2=c:200;W=300,310,290": for each column its items with
// their heights, then the three column widths. SetArrangement reads the same form.
QString THomeLayout::Arrangement() const
{
    QStringList parts;
    for (int g = 0; g < 3; ++g) {
        QStringList items;
        const QList<int> sizes = m_groups[g]->sizes();
        for (int i = 0; i < m_groups[g]->count(); ++i)
            items << m_groups[g]->widget(i)->objectName() + u':' + QString::number(sizes.value(i));
        parts << u"G%1="_s.arg(g) + items.join(u',');
    }
    QStringList widths;
    for (int w : m_columns->sizes())
        widths << QString::number(w);
    parts << u"W="_s + widths.join(u',');
    return parts.join(u';');
}

void THomeLayout::SetArrangement(const QString &text)
{
    // Every MoveItem below calls changed(), which would otherwise store a half-applied arrangement
    // over the one being read.
    m_applying = true;
    QList<int> widths;
    for (const QString &part : text.split(u';', Qt::SkipEmptyParts)) {
        const int eq = part.indexOf(u'=');
        if (eq < 0)
            continue;
        const QString head = part.left(eq);
        const QStringList entries = part.mid(eq + 1).split(u',', Qt::SkipEmptyParts);
        if (head == u"W"_s) {
            for (const QString &w : entries)
                widths << w.toInt();
            continue;
        }
        bool ok = false;
        // "G1" gives column 1; a head such as "G7" or "Gx" is skipped with its items.
        const int g = head.mid(1).toInt(&ok);
        if (!head.startsWith(u'G') || !ok || g < 0 || g > 2)
            continue;
        int index = 0;
        QList<int> sizes;
        for (const QString &entry : entries) {
            const QString name = entry.section(u':', 0, 0);
            if (!find(name))
                continue;
            // The index advances only for known items, so a name that no longer exists leaves no
            // gap. An item named in two columns ends up in the later one.
            MoveItem(name, Group(g), index++);
            sizes << std::max(0, entry.section(u':', 1, 1).toInt());
        }
        // Items the text does not name stay after the named ones.
        while (sizes.size() < m_groups[g]->count())
            sizes << 100;
        // QSplitter reports 0 for hidden widgets, so a text stored while nothing was shown may
        // hold only zeros; the present sizes are then kept.
        if (std::any_of(sizes.begin(), sizes.end(), [](int s) { return s > 0; }))
            m_groups[g]->setSizes(sizes);
    }
    // Widths are applied only as a complete set of three, none negative.
    if (widths.size() == 3 && std::all_of(widths.begin(), widths.end(), [](int w) { return w >= 0; }))
        m_columns->setSizes(widths);
    m_applying = false;
}

// Runs after each change by the user, so a registry failure is logged and does not interrupt the
// drag. With no key set nothing is stored.
void THomeLayout::Store() const
{
    if (m_key.isEmpty())
        return;
    try {
        TOpenRegistryKey key(ProgramRegistry(), m_key);
        key->writeString(kValue, Arrangement());
    } catch (const std::exception &e) {
        qWarning("The home page layout was not stored: %s", e.what());
    }
}

void THomeLayout::Restore()
{
    if (m_key.isEmpty())
        return;
    try {
        TOpenRegistryKey key(ProgramRegistry(), m_key);
        const QString text = key->readString(kValue);
        if (!text.isEmpty())
            SetArrangement(text);
    } catch (const std::exception &e) {
        qWarning("The home page layout was not restored: %s", e.what());
    }
}

// Common end of moves and splitter drags: stores first, so that receivers of the signal find the
// registry up to date.
void THomeLayout::changed()
{
    if (m_applying)
        return;
    Store();
    emit arrangementChanged();
}

bool THomeLayout::DropItem(const QString &name, Group group, int y)
{
    const Item *item = find(name);
    if (!m_customizing || !item)
        return false;
    int index = dropIndex(group, y);
    // Dropping below itself in its own column: its own place does not count.
    const int present = m_groups[group]->indexOf(item->box);
    // With A, B, C in a column, A dropped between B and C gives dropIndex 2; less its own place
    // that is 1, and the order becomes B, A, C.
    if (present >= 0 && present < index)
        --index;
    return MoveItem(name, group, index);
}

// Returns the first item whose middle lies below y, so the upper half of an item means before it
// and the lower half after it. An empty column or a y below all middles gives the end. Middles are
// mapped to the frame because y is in its coordinates.
int THomeLayout::dropIndex(Group group, int y) const
{
    QSplitter *splitter = m_groups[group];
    for (int i = 0; i < splitter->count(); ++i) {
        const QWidget *w = splitter->widget(i);
        const int middle = w->mapTo(m_groupFrames[group], QPoint(0, w->height() / 2)).y();
        if (y < middle)
            return i;
    }
    return splitter->count();
}

bool THomeLayout::eventFilter(QObject *watched, QEvent *event)
{
    for (Item &item : m_items) {
        if (watched != item.handle || !m_customizing)
            continue;
        if (event->type() == QEvent::MouseButtonPress) {
            m_pressAt = static_cast<QMouseEvent *>(event)->position().toPoint();
            m_pressed = item.name;
            return true;
        }
        if (event->type() == QEvent::MouseMove && m_pressed == item.name) {
            const QPoint at = static_cast<QMouseEvent *>(event)->position().toPoint();
            // Small movements are swallowed so that a shaky click does not start a drag.
            if ((at - m_pressAt).manhattanLength() < QApplication::startDragDistance())
                return true;
            auto *drag = new QDrag(item.handle);
            auto *data = new QMimeData;
            data->setData(QString::fromLatin1(kMime), item.name.toUtf8());
            drag->setMimeData(data);
            drag->setPixmap(item.box->grab().scaledToWidth(std::min(200, item.box->width())));
            // Cleared before exec, which runs its own event loop until the drop; a further move on
            // the handle must not start a second drag.
            m_pressed.clear();
            drag->exec(Qt::MoveAction);
            return true;
        }
        return false;
    }
    for (int g = 0; g < 3; ++g) {
        if (watched != m_groupFrames[g])
            continue;
        // Enter and move events both derive from QDropEvent, so one cast serves the two.
        if (event->type() == QEvent::DragEnter || event->type() == QEvent::DragMove) {
            auto *drag = static_cast<QDropEvent *>(event);
            if (m_customizing && drag->mimeData()->hasFormat(QString::fromLatin1(kMime))) {
                drag->acceptProposedAction();
                return true;
            }
        } else if (event->type() == QEvent::Drop) {
            auto *drop = static_cast<QDropEvent *>(event);
            const QString name = QString::fromUtf8(drop->mimeData()->data(QString::fromLatin1(kMime)));
            // The drop position is relative to the frame, as dropIndex expects. A refused drop is
            // left unaccepted.
            if (!DropItem(name, Group(g), drop->position().toPoint().y()))
                return false;
            drop->acceptProposedAction();
            return true;
        }
    }
    return QFrame::eventFilter(watched, event);
}
