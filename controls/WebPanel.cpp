/*
 * Switches a widget between its caption bar alone and the bar with its content, and keeps the full
 * height across the switch. Bar clicks, property writes and restored state all go through
 * setOpened, which has applyHeight turn m_opened and m_openHeight into real geometry. In the other
 * direction, followHeight copies outside height changes into m_openHeight, but only while the
 * panel is open. The form sets its properties first and then calls loaded; without that call the
 * destructor stores nothing.
 */
#include "WebPanel.h"

#include "Colors.h"
#include "WebFlatPanel.h"
#include "WebPanelPictures.h"
#include "WebPanelStateStore.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include <algorithm>

using namespace morvane::controls;
using namespace Qt::StringLiterals;

namespace {
constexpr int kCaptionHeight = 18;

Qt::Alignment toQt(TWebAlignment alignment)
{
    switch (alignment) {
    case TWebAlignment::Right:
        return Qt::AlignRight;
    case TWebAlignment::Center:
        return Qt::AlignHCenter;
    case TWebAlignment::Left:
        break;
    }
    return Qt::AlignLeft;
}
} // namespace

// Members are initialised in declaration order, so m_bar exists before the two labels take it as
// parent.
TWebPanel::TWebPanel(QWidget *parent)
    : QWidget(parent), m_bar(new TWebFlatPanel(this)), m_text(new QLabel(m_bar)), m_button(new QLabel(m_bar)),
      m_content(new QWidget(this))
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(borderWidth(), borderWidth(), borderWidth(), borderWidth());
    column->setSpacing(0);
    column->addWidget(m_bar);
    column->addWidget(m_content, 1);

    m_bar->setObjectName(u"Caption"_s);
    m_bar->setFixedHeight(kCaptionHeight);
    m_bar->setCursor(Qt::PointingHandCursor);

    // Text and button ignore mouse presses, so any click on the bar reaches it and toggles.
    m_text->setObjectName(u"CaptionText"_s);
    m_text->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    m_text->setCursor(Qt::PointingHandCursor);
    m_button->setObjectName(u"Button"_s);
    m_button->setFixedWidth(18);
    m_button->setAlignment(Qt::AlignCenter);
    m_button->setCursor(Qt::PointingHandCursor);
    m_button->setPixmap(webPanelButtonPicture(true));

    auto *row = new QHBoxLayout(m_bar);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    row->addWidget(m_text, 1);
    row->addWidget(m_button);

    connect(m_bar, &TWebFlatPanel::clicked, this, &TWebPanel::toggle);
    // With a Fixed vertical policy a layout gives the panel exactly its sizeHint height, so
    // collapsing really frees the space.
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

TWebPanel::~TWebPanel()
{
    // A panel that never restored its state would overwrite the stored one with its defaults.
    if (!m_loaded || !storeInUse())
        return;
    const auto store = webPanelStateStore();
    store->ensureKey(m_registryPath);
    store->writeInteger(m_registryPath, u"Opened"_s, m_opened ? 1 : 0);
    store->writeInteger(m_registryPath, u"OpenHeight"_s, m_openHeight);
}

bool TWebPanel::storeInUse() const
{
    // The store can be null even when storing is on; callers use it unchecked after this test.
    return m_storeToRegistry && webPanelStateStore();
}

int TWebPanel::collapsedHeight() const
{
    // The layout's top and bottom margins count too: 18 + 2 * 1 = 20.
    return kCaptionHeight + 2 * borderWidth();
}

void TWebPanel::setOpenHeight(int height)
{
    // Takes in a pending height first, or a later followHeight would overwrite the value set here.
    followHeight();
    m_openHeight = height;
}

void TWebPanel::setOpened(bool opened)
{
    // Must run before m_opened changes: a panel resized to 200 while hidden then keeps 200 as its
    // open height when it collapses to 20.
    followHeight();
    // While closing is barred, every request ends open, even a stored 0.
    m_opened = m_canClose ? opened : true;
    applyHeight();
    m_button->setPixmap(webPanelButtonPicture(m_opened));
    emit changeOpenState();
}

void TWebPanel::applyHeight()
{
    const int h = m_opened ? m_openHeight : collapsedHeight();
    // The limit goes before the resize, because Qt would cut an opening panel back to the old
    // maximum of 20.
    setMaximumHeight(m_opened ? QWIDGETSIZE_MAX : collapsedHeight());
    resize(width(), h);
    updateGeometry();
}

// Qt holds back resize events of a hidden widget until it is shown; a height set meanwhile
// still counts as the open height from the moment it was set.
void TWebPanel::followHeight()
{
    if (height() == m_seenHeight)
        return;
    m_seenHeight = height();
    if (m_opened)
        m_openHeight = height();
}

void TWebPanel::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    followHeight();
    // This causes another resize event, which ends the recursion because the height then matches.
    if (!m_opened && height() != collapsedHeight())
        resize(width(), collapsedHeight());
}

QSize TWebPanel::sizeHint() const
{
    // An open panel whose form gave it no height yet asks for what its contents need.
    const QSize contents = QWidget::sizeHint();
    if (!m_opened)
        return {contents.width(), collapsedHeight()};
    return {contents.width(), m_openHeight > 0 ? m_openHeight : contents.height()};
}

QString TWebPanel::caption() const
{
    return m_text->text();
}

void TWebPanel::setCaption(const QString &caption)
{
    m_text->setText(caption);
}

QColor TWebPanel::captionColor() const
{
    return m_bar->color();
}

void TWebPanel::setCaptionColor(const QColor &color)
{
    m_bar->setColor(color);
}

void TWebPanel::setCaptionAligment(TWebAlignment alignment)
{
    m_captionAlignment = alignment;
    // setAlignment replaces both axes, so the vertical centring has to be given again.
    m_text->setAlignment(toQt(alignment) | Qt::AlignVCenter);
}

void TWebPanel::setCaptionCursor(Qt::CursorShape cursor)
{
    m_captionCursor = cursor;
    m_text->setCursor(cursor);
}

void TWebPanel::setCanClose(bool canClose)
{
    m_canClose = canClose;
    m_button->setVisible(canClose);
    if (!canClose) {
        m_bar->setCursor(Qt::ArrowCursor);
        setCaptionCursor(Qt::ArrowCursor);
    }
}

void TWebPanel::setAlignClient(bool alignClient)
{
    m_alignClient = alignClient;
    setSizePolicy(QSizePolicy::Preferred, alignClient ? QSizePolicy::Expanding : QSizePolicy::Fixed);
}

void TWebPanel::loaded()
{
    m_loaded = true;
    // Uses up the form's height now; otherwise setOpened below would put it over the restored open
    // height.
    followHeight();
    emit created();
    if (storeInUse()) {
        const auto store = webPanelStateStore();
        store->ensureKey(m_registryPath);
        if (!m_alignClient) {
            // A stored 5 becomes 20, so the open panel still shows its whole bar.
            if (const auto stored = store->readInteger(m_registryPath, u"OpenHeight"_s))
                m_openHeight = std::max(*stored, collapsedHeight());
        }
        // Read after the height, since setOpened applies m_openHeight at once.
        if (const auto stored = store->readInteger(m_registryPath, u"Opened"_s))
            setOpened(*stored != 0);
    }
    if (!m_canClose)
        setCaptionCursor(Qt::ArrowCursor);
}
