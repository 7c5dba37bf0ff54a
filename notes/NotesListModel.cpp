/*
 * Presents the notes table to Qt views as two columns, reading the values on demand and keeping no
 * copy.
 */
#include "NotesListModel.h"

#include "NotesTable.h"

using namespace Qt::StringLiterals;

TNotesListModel::TNotesListModel(TNotesTable &table, QObject *parent)
    : QAbstractTableModel(parent), m_table(table)
{
    // Any change resets the whole model, so views read everything again and lose their selection.
    connect(&m_table, &TNotesTable::changed, this, [this] {
        beginResetModel();
        endResetModel();
    });
}

int TNotesListModel::rowCount(const QModelIndex &parent) const
{
    // The list is flat: a valid parent is a cell, which has no children.
    return parent.isValid() ? 0 : m_table.rowCount();
}

int TNotesListModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : 2;
}

QVariant TNotesListModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_table.rowCount())
        return {};
    if (role == IdRole)
        return m_table.id(index.row());
    if (role == Qt::DisplayRole) {
        const QString text =
            m_table.value(index.row(), index.column() == 0 ? nfCaption : nfNoteText).toString();
        // Line breaks become blanks so that the text reads as one line in its cell.
        return index.column() == 0 ? text : QString(text).replace(u"\r\n"_s, u" "_s);
    }
    return {};
}

QVariant TNotesListModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return {};
    return section == 0 ? u"Заголовок"_s : u"Текст"_s;
}
