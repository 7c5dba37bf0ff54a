#include "GroupPanel.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QToolButton>

namespace morvane::grid {

GroupPanel::GroupPanel(QWidget *parent)
    : QWidget(parent), m_layout(new QHBoxLayout(this)), m_hint(new QLabel(this))
{
    m_layout->setContentsMargins(4, 4, 4, 4);
    m_layout->addWidget(m_hint);
    m_layout->addStretch(1);
    m_hint->setText(QStringLiteral("Group by a column from its header menu"));
    setAutoFillBackground(true);
}

void GroupPanel::setHint(const QString &text)
{
    m_hint->setText(text);
}

void GroupPanel::setGroups(const QStringList &fields, const QStringList &captions)
{
    qDeleteAll(m_buttons);
    m_buttons.clear();
    for (qsizetype i = 0; i < fields.size(); ++i) {
        auto *button = new QToolButton(this);
        button->setText(captions.value(i) + QStringLiteral(" \u00D7"));
        button->setObjectName(fields[i]);
        const QString field = fields[i];
        connect(button, &QToolButton::clicked, this, [this, field] { emit ungroupRequested(field); });
        m_layout->insertWidget(int(i), button);
        m_buttons << button;
    }
    m_hint->setVisible(fields.isEmpty());
}

} // namespace morvane::grid
