#pragma once

#include <QDialog>

class QListWidget;
class QTreeView;

namespace morvane::grid {

// The column customization window of a grid: one check box per column shows or hides it.
class ColumnChooser : public QDialog
{
    Q_OBJECT
public:
    explicit ColumnChooser(QTreeView *view, QWidget *parent = nullptr);

    QListWidget *list() const { return m_list; }
    // Re-reads the columns and their visibility.
    void reload();

private:
    QTreeView *m_view;
    QListWidget *m_list;
};

} // namespace morvane::grid
