/*
 * Puts a proxy over the base style that changes two answers and passes the rest on. A request for
 * a toolbar overflow arrow returns at once with an icon whose engine holds only a function; the
 * first paint, measurement or null check runs that function, which asks the base style for the
 * real picture. Engine copies share one state, so whichever is used first makes the icon for them
 * all. The password character is answered directly, without the base style.
 */
#include "ProgramStyle.h"

#include <QGuiApplication>
#include <QIconEngine>
#include <QPainter>
#include <QPointer>
#include <QStyleOption>

#include <functional>
#include <memory>
#include <optional>

namespace {

// An icon made by the base style the first time it is measured or drawn.
class TDeferredIconEngine final : public QIconEngine
{
public:
    explicit TDeferredIconEngine(std::function<QIcon()> make)
        : m_state(std::make_shared<State>(State{std::move(make), {}}))
    {}

    void paint(QPainter *painter, const QRect &rect, QIcon::Mode mode, QIcon::State state) override
    {
        icon().paint(painter, rect, Qt::AlignCenter, mode, state);
    }
    QSize actualSize(const QSize &size, QIcon::Mode mode, QIcon::State state) override
    {
        return icon().actualSize(size, mode, state);
    }
    QPixmap pixmap(const QSize &size, QIcon::Mode mode, QIcon::State state) override
    {
        return icon().pixmap(size, mode, state);
    }
    QPixmap scaledPixmap(const QSize &size, QIcon::Mode mode, QIcon::State state, qreal scale) override
    {
        return icon().pixmap(size, scale, mode, state);
    }
    QList<QSize> availableSizes(QIcon::Mode mode, QIcon::State state) override
    {
        return icon().availableSizes(mode, state);
    }
    // Only the made icon can tell whether it is null, so this question makes it too.
    bool isNull() override { return icon().isNull(); }
    QString key() const override { return QStringLiteral("TDeferredIconEngine"); }
    // Copies share the one icon, made once.
    QIconEngine *clone() const override { return new TDeferredIconEngine(m_state); }

private:
    struct State
    {
        std::function<QIcon()> make;
        // Empty means not made yet, which differs from a made icon that is null: a null result is
        // kept and not asked for again.
        std::optional<QIcon> icon;
    };
    explicit TDeferredIconEngine(std::shared_ptr<State> state) : m_state(std::move(state)) {}

    // Each drawing and measuring override goes through here. The reference points into the shared
    // state and stays valid while an engine holds that state.
    const QIcon &icon()
    {
        if (!m_state->icon) {
            m_state->icon = m_state->make();
            // The function is dropped only after its result is stored, which also frees what it
            // captured; it is not called again, because the icon is now set.
            m_state->make = nullptr;
        }
        return *m_state->icon;
    }

    std::shared_ptr<State> m_state;
};

} // namespace

TProgramStyle::TProgramStyle(QStyle *base) : QProxyStyle(base) {}

QIcon TProgramStyle::standardIcon(StandardPixmap standardIcon, const QStyleOption *option,
                                  const QWidget *widget) const
{
    if (standardIcon != SP_ToolBarHorizontalExtensionButton &&
        standardIcon != SP_ToolBarVerticalExtensionButton)
        return QProxyStyle::standardIcon(standardIcon, option, widget);
    // The base style picks the arrow by the direction, which is known now.
    QStyleOption direction;
    // The option's direction wins, then the widget's, then the application's. It is copied into a
    // local option because the caller's option and widget may be gone by the time the icon is
    // drawn.
    direction.direction = option   ? option->direction
                          : widget ? widget->layoutDirection()
                                   : QGuiApplication::layoutDirection();
    // An icon can outlive the style, so the pointer is a guarded one: once the base style is
    // destroyed, an icon not made yet becomes an empty one.
    QPointer<QStyle> base(baseStyle());
    return QIcon(new TDeferredIconEngine([base, standardIcon, direction] {
        return base ? base->standardIcon(standardIcon, &direction) : QIcon();
    }));
}

int TProgramStyle::styleHint(StyleHint hint, const QStyleOption *option, const QWidget *widget,
                             QStyleHintReturn *returnData) const
{
    if (hint == SH_LineEdit_PasswordCharacter)
        return '*';
    return QProxyStyle::styleHint(hint, option, widget, returnData);
}
