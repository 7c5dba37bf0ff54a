#pragma once

#include <QWidget>

#include <functional>

class QTreeView;

namespace morvane::grid {

// The summary strip under a grid: each column's text drawn under its header section,
// following column moves, resizes and horizontal scrolling.
class SummaryFooter : public QWidget
{
    Q_OBJECT
public:
    using TextOfColumn = std::function<QString(int logicalColumn)>;
    SummaryFooter(QTreeView *view, TextOfColumn text, QWidget *parent = nullptr);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QTreeView *m_view;
    TextOfColumn m_text;
};

} // namespace morvane::grid
