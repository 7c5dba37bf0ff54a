#pragma once

// The dictionaries an additional-information value may come from, by dictionary number: which
// loaded list serves as the value list and the dictionary's caption. Built once at start-up,
// after the interface texts are translated; a later change of language leaves it as it is.

#include <QString>

namespace morvane::db {
class DataSet;
}

struct TSystemDictionaryDescription
{
    int number = 0;
    QString caption;                         // translated when the table was built
    QString captionKey;                      // what a list of the entries shows in the current language
    morvane::db::DataSet *dataset = nullptr; // not owned; none while the number is unregistered
};

inline constexpr int SystemDictionaryCount = 39;

// Fills the table from the picker's registrations and sorts it by caption.
void BuildLookupList();
// The index (1 to 39) of the first entry with the number; -1 when there is none or before the build.
int FindLookupIndex(int number);
// The entry of an index FindLookupIndex gave.
const TSystemDictionaryDescription &SystemDictionary(int index);
// Whether BuildLookupList has filled the table.
bool LookupListBuilt();
// Empties the table again (program end, tests).
void ClearLookupList();
