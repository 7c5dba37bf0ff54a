#pragma once

// How a list's grid shows its columns to users: key columns are no columns at all (neither shown
// nor offered by the column chooser), the columns are headed with the captions of the dialog
// that edits the field, flags read "Yes" or "No", amounts show fixed decimals and image columns
// show a picture. Every grid
// of the sections goes through ShowListColumns.

#include <QPixmap>
#include <QString>
#include <QStringView>

#include <functional>
#include <set>
#include <vector>

namespace morvane::db {
class DataSet;
}
namespace morvane::grid {
class DataGrid;
}

enum class TColumnShow {
    Text,
    Flag,  // 1 reads "Yes", anything else "No"
    Image, // the picture of the row, no caption
    Money, // an amount: two decimals with the locale's group separators (",0.00")
    Rate,  // a rate or an amount in currency: four decimals (",0.0000")
};

// A picture of a row of the list.
using TRowImage = QPixmap (*)(const morvane::db::DataSet &list, int row);

struct TListColumn
{
    TListColumn(QStringView field, const char16_t *key = nullptr, TColumnShow show = TColumnShow::Text,
                TRowImage image = nullptr)
        : field(field.toString()), key(key), show(show), image(image)
    {}
    QString field;
    const char16_t *key; // message key of the caption (a dialog label's colon is dropped); null keeps it
    TColumnShow show;
    TRowImage image; // for an image column
    int number = 0;  // one of numbered columns: the caption ends with it
};

struct TListLayout
{
    std::vector<TListColumn> columns;
    // Fields that are never columns: the flags, colours and keys a list carries for its own use.
    std::vector<QStringView> inner;
    // The columns shown until the user chooses his own; null shows every column.
    std::function<bool(const QString &field)> shownAtFirst;
    // The listed columns come first, in their order; else the list's order stands.
    bool inListedOrder = false;
};

// "id" and names ending in "_id": the keys of the rows and of the records they name.
bool IsKeyColumn(const QString &field);

// prefix + n + suffix for n = 1..count, headed with the key's text and the number ("Phone 1").
std::vector<TListColumn> NumberedColumns(const QString &prefix, const QString &suffix, const char16_t *key,
                                         int count);

// Readies the fields of the grid's dataset as the layout says, shows the columns shown at first
// in their order and then the user's stored layout over them. Needs the grid's dataset.
void ShowListColumns(morvane::grid::DataGrid &grid, const TListLayout &layout);

// Only the captions again, in the language of the moment: the columns and their layout stay.
void HeadListColumns(morvane::grid::DataGrid &grid, const TListLayout &layout);

// The columns of detail tabs' grids: headed as they will be before a list first opens (its
// declared fields are all it has then), and laid out again at that opening, which brings the
// query's own columns.
class TDetailColumns
{
public:
    // Needs the grid's dataset; does nothing once the grid's opened list was laid out.
    void Show(morvane::grid::DataGrid &grid, const TListLayout &layout);
    // Grids headed so far, to head again at a switch of language.
    const std::set<morvane::grid::DataGrid *> &Headed() const { return m_headed; }
    // Grids laid out over an opened list: only their layout is the user's to keep.
    const std::set<morvane::grid::DataGrid *> &Opened() const { return m_opened; }

private:
    std::set<morvane::grid::DataGrid *> m_headed, m_opened;
};

// The pictures of the users-and-groups lists by their ImageIndex: 0 a public group, 1 a private
// group, 2 a user.
QPixmap GranteeImage(int imageIndex);
