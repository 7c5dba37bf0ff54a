/*
 * Shows one button per grouped column in a strip, or a hint text while there are none. setGroups
 * discards the old buttons and builds new ones, keeping each field name as the button's object
 * name. A click, or a release outside the strip caught by eventFilter, only emits
 * ungroupRequested; the strip itself changes when setGroups is called again.
 */
#include "GroupPanel.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QToolButton>

namespace morvane::grid {

GroupPanel::GroupPanel(QWidget *parent)
    : QWidget(parent), m_layout(new QHBoxLayout(this)), m_hint(new QLabel(this))
{
    m_layout->setContentsMargins(4, 4, 4, 4);
    m_layout->addWidget(m_hint);
    m_layout->addStretch(1);
    m_hint->setText(QStringLiteral("Drag a column header here to group by that column"));
    setAutoFillBackground(true);
}

void GroupPanel::setHint(const QString &text)
{
    m_hint->setText(text);
}

void GroupPanel::setGroups(const QStringList &fields, const QStringList &captions)
{
    // Later: setGroups may run from inside a button's own click or release.
    for (QWidget *button : std::as_const(m_buttons)) {
        button->hide();
        m_layout->removeWidget(button);
        button->deleteLater();
    }
    m_buttons.clear();
    for (qsizetype i = 0; i < fields.size(); ++i) {
        auto *button = new QToolButton(this);
        button->setText(captions.value(i) + QStringLiteral(" \u00D7"));
        button->setObjectName(fields[i]);
        const QString field = fields[i];
        connect(button, &QToolButton::clicked, this, [this, field] { emit ungroupRequested(field); });
        button->installEventFilter(this);
        // Buttons take layout positions from 0 up, which keeps them ahead of the hint and the
        // stretch.
        m_layout->insertWidget(int(i), button);
        m_buttons << button;
    }
    m_hint->setVisible(fields.isEmpty());
}

} // namespace morvane::grid

namespace morvane::grid {

int GroupPanel::insertPositionAt(const QPoint &pos) const
{
    int position = 0;
    for (const QWidget *button : m_buttons) {
        // A button counts once the point lies right of its centre: with centres at 30 and 90, x =
        // 50 gives 1.
        if (button->geometry().center().x() < pos.x())
            ++position;
    }
    return position;
}

bool GroupPanel::eventFilter(QObject *watched, QEvent *event)
{
    auto *button = qobject_cast<QWidget *>(watched);
    if (button && m_buttons.contains(button) && event->type() == QEvent::MouseButtonRelease) {
        const auto *mouse = static_cast<QMouseEvent *>(event);
        // A release inside the panel is not consumed, so the button still handles its own click.
        if (mouse->button() == Qt::LeftButton &&
            !rect().contains(mapFromGlobal(mouse->globalPosition().toPoint()))) {
            const QString field = button->objectName();
            emit ungroupRequested(field); // rebuilds the buttons: nothing of this one is used after
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace morvane::grid
