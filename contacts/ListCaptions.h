#pragma once

// The section lists head their columns with the edit dialog's captions, so the list and the dialog
// name a field alike. A dialog caption's colon is dropped.

#include <QString>

#include <initializer_list>

namespace morvane::db {
class DataSet;
}

struct TColumnCaption
{
    const char16_t *field;
    const char16_t *key; // message key
};

void LabelListColumns(morvane::db::DataSet &list, std::initializer_list<TColumnCaption> captions);
// Heads prefix1suffix..prefix<count>suffix with the key's text and the number ("Phone 1").
void LabelNumberedColumns(morvane::db::DataSet &list, const QString &prefix, const QString &suffix,
                          const QString &key, int count);
