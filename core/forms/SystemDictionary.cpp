/*
 * Keeps one table in static storage that ties each dictionary number to its translated caption,
 * its key and the list its registration supplies. BuildLookupList has to run before the lookups
 * find anything; after that FindLookupIndex turns a number into a one-based index, and
 * SystemDictionary turns that index into the entry. An index is a position in the sorted table, so
 * one kept across a rebuild may point at a different entry.
 */
#include "SystemDictionary.h"

#include "ServiceDictionaryRoutines.h"
#include "Translator.h"

#include <array>
#include <stdexcept>
#include <utility>

using morvane::i18n::msg;

namespace {

struct Source
{
    // Not a position: 55 stands eleventh below and the numbers have gaps, so entries are found by
    // searching.
    int number;
    const char *captionKey;
};

// In the order the table is filled before sorting.
constexpr std::array<Source, SystemDictionaryCount> sources{{
    {1, "Companies"},
    {2, "Industries"},
    {3, "Countries"},
    {4, "Regions"},
    {5, "Phone types"},
    {6, "Cities"},
    {7, "Departments"},
    {8, "Positions"},
    {9, "Contact types"},
    {10, "Information sources"},
    {55, "Campaigns"},
    {12, "Opportunity stages"},
    {13, "Opportunity status"},
    {14, "Contacts"},
    {15, "Role in opportunity"},
    {16, "Products"},
    {18, "Task types"},
    {19, "Task results"},
    {23, "Task states"},
    {24, "Opportunities"},
    {25, "Role in task"},
    {26, "Users and groups"},
    {27, "Task priorities"},
    {53, "Role in campaign"},
    {29, "Invoice types"},
    {30, "Company types"},
    {31, "Banks"},
    {34, "Units"},
    {35, "Currencies"},
    {36, "Price types"},
    {37, "Taxes"},
    {38, "Opportunity types"},
    {41, "Loyalty reason"},
    {42, "Type of activity"},
    {43, "Order statuses"},
    {49, "Payment types"},
    {50, "Campaign statuses"},
    {51, "Campaign types"},
    {52, "Campaign stages"},
}};

std::array<TSystemDictionaryDescription, SystemDictionaryCount> table;
bool built = false;

} // namespace

void BuildLookupList()
{
    for (std::size_t i = 0; i < sources.size(); ++i) {
        const TDictionaryRegistration *registration = FindDictionary(sources[i].number);
        const QString key = QString::fromLatin1(sources[i].captionKey);
        // A number without a registration still gets its entry, with a null dataset, so the table
        // stays fully filled.
        table[i] = {sources[i].number, msg(key), key,
                    registration && registration->list ? registration->list() : nullptr};
    }
    // The locale's case-sensitive order; equal captions keep no particular order.
    for (std::size_t i = 0; i + 1 < table.size(); ++i)
        for (std::size_t j = i + 1; j < table.size(); ++j)
            if (QString::localeAwareCompare(table[i].caption, table[j].caption) > 0)
                std::swap(table[i], table[j]);
    built = true;
}

int FindLookupIndex(int number)
{
    if (!built)
        return -1;
    // Adds one to the array position: an entry sorted first is found at 0 and reported as 1.
    for (std::size_t i = 0; i < table.size(); ++i)
        if (table[i].number == number)
            return int(i) + 1;
    return -1;
}

const TSystemDictionaryDescription &SystemDictionary(int index)
{
    // The -1 of a failed FindLookupIndex also ends here, instead of reading in front of the table.
    if (!built || index < 1 || index > SystemDictionaryCount)
        throw std::out_of_range("no system dictionary at this index");
    return table[std::size_t(index) - 1];
}

bool LookupListBuilt()
{
    return built;
}

void ClearLookupList()
{
    // References handed out earlier still point into the table, whose entries are blank from here
    // on.
    table = {};
    built = false;
}
