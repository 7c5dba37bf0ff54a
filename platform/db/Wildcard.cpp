/*
 * Matches text against a pattern in two passes: the pattern is first resolved into literal, single
 * and run items, which settles the escapes, and the scan then walks items and text together.
 */
#include "Wildcard.h"

#include <vector>

namespace morvane::db {

bool wildcardMatch(QStringView pattern, QStringView text, QStringView many, QStringView one, QChar escape)
{
    enum Kind { Literal, One, Many };
    struct Item
    {
        Kind kind;
        QChar c;
    };
    std::vector<Item> items;
    items.reserve(std::size_t(pattern.size()));
    for (qsizetype i = 0; i < pattern.size(); ++i) {
        const QChar c = pattern[i];
        // An escape at the very end has nothing to quote and is classed like any other character.
        if (!escape.isNull() && c == escape && i + 1 < pattern.size())
            items.push_back({Literal, pattern[++i]});
        else if (many.contains(c))
            items.push_back({Many, {}});
        else if (one.contains(c))
            items.push_back({One, {}});
        else
            items.push_back({Literal, c});
    }
    // Greedy match, backtracking to the last "many" seen.
    std::size_t p = 0, starP = 0;
    qsizetype t = 0, starT = 0;
    bool star = false;
    while (t < text.size()) {
        if (p < items.size() &&
            (items[p].kind == One || (items[p].kind == Literal && items[p].c == text[t]))) {
            ++p;
            ++t;
        } else if (p < items.size() && items[p].kind == Many) {
            star = true;
            starP = p++;
            starT = t;
        } else if (star) {
            // Lets the run take one more character and retries: with % in `many`, "%ab" on "aab"
            // fails at the second a, restarts there and matches.
            p = starP + 1;
            t = ++starT;
        } else {
            return false;
        }
    }
    // Runs left over at the end of the text match the empty rest.
    while (p < items.size() && items[p].kind == Many)
        ++p;
    return p == items.size();
}

} // namespace morvane::db
