#pragma once

// The home page's arrangement: three columns of panels side by side. While it is being
// customized the columns show their frames and captions, panels are dragged by their handles
// between and within the columns, and the splitters resize them. The arrangement is kept as a
// text under a registry key.

#include <QFrame>
#include <QList>
#include <QString>
#include <QStringList>

#include <cstdint>

class QLabel;
class QSplitter;

class THomeLayout : public QFrame
{
    Q_OBJECT
public:
    enum Group { Left = 0, Middle = 1, Right = 2 };

    explicit THomeLayout(QWidget *parent = nullptr);

    // Adds a panel at the end of the group; name identifies it in the stored arrangement.
    void SetItemCaption(const QString &name, const QString &caption);
    void AddItem(Group group, const QString &name, const QString &caption, QWidget *panel,
                 std::intptr_t tag = 0);
    QStringList ItemNames() const;
    QStringList ItemsIn(Group group) const;
    QWidget *ItemPanel(const QString &name) const;
    std::intptr_t ItemTag(const QString &name) const;
    // Moves an item into group at index (clamped); false for an unknown name.
    bool MoveItem(const QString &name, Group group, int index);

    // A drop of the named item at height y of the group's column (its own coordinates); only
    // while customizing.
    bool DropItem(const QString &name, Group group, int y);

    void SetCustomizing(bool on);
    bool Customizing() const { return m_customizing; }

    // The arrangement as text: groups with their items in order and sizes, then the column widths.
    QString Arrangement() const;
    // Applies a stored arrangement; unknown names and damaged parts are skipped.
    void SetArrangement(const QString &text);
    // Stores to and restores from the registry key ("\Software\Morvane\CRM\HomePage\Items").
    void SetRegistryKey(const QString &key) { m_key = key; }
    void Store() const;
    void Restore();

    QSplitter *Columns() const { return m_columns; }
    QSplitter *GroupSplitter(Group group) const { return m_groups[group]; }
    QLabel *GroupCaption(Group group) const { return m_captions[group]; }

signals:
    void arrangementChanged();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    struct Item
    {
        QString name;
        QString caption;
        std::intptr_t tag = 0;
        QWidget *box = nullptr; // handle and panel
        QWidget *panel = nullptr;
        QLabel *handle = nullptr;
    };
    Item *find(const QString &name);
    const Item *find(const QString &name) const;
    int dropIndex(Group group, int y) const;
    void changed();

    QSplitter *m_columns;
    QFrame *m_groupFrames[3];
    QLabel *m_captions[3];
    QSplitter *m_groups[3];
    QList<Item> m_items;
    bool m_customizing = false;
    bool m_applying = false;
    QString m_key;
    QPoint m_pressAt;
    QString m_pressed;
};
