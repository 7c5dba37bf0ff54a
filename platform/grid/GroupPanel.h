#pragma once

#include <QStringList>
#include <QWidget>

class QHBoxLayout;
class QLabel;

namespace morvane::grid {

// The strip above a grid that names the grouped columns; clicking a name, or dragging it off
// the strip, removes that group.
class GroupPanel : public QWidget
{
    Q_OBJECT
public:
    explicit GroupPanel(QWidget *parent = nullptr);

    void setHint(const QString &text);
    // Captions of the grouped columns with their field names.
    void setGroups(const QStringList &fields, const QStringList &captions);
    // Where a group dropped at the point goes among the present ones.
    int insertPositionAt(const QPoint &pos) const;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

signals:
    void ungroupRequested(const QString &field);

private:
    QHBoxLayout *m_layout;
    QLabel *m_hint;
    QList<QWidget *> m_buttons;
};

} // namespace morvane::grid
