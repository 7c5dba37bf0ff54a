#pragma once

#include <QTreeView>

namespace morvane::grid {

// The tree view inside a grid: typing jumps to the next row whose text in the current column
// starts with what was typed, while auto search is on.
class GridView : public QTreeView
{
    Q_OBJECT
public:
    explicit GridView(QWidget *parent = nullptr);

    void setAutoSearch(bool on) { m_autoSearch = on; }
    bool autoSearch() const { return m_autoSearch; }
    void keyboardSearch(const QString &search) override;

signals:
    void focusChanged();

protected:
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;

private:
    bool m_autoSearch = true;
};

} // namespace morvane::grid
