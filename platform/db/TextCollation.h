#pragma once

#include <QCollator>

#include <memory>

struct UCollator;

namespace morvane::db {

// The program's text order, one for SQL and for the grids so that both sort and group alike:
// Russian rules, case-insensitive, е and ё differ.
struct CloseCollator
{
    void operator()(UCollator *collator) const noexcept;
};
using TextCollator = std::unique_ptr<UCollator, CloseCollator>;

// ICU set up as QCollator sets it up for that order; null where ICU has no such collator.
TextCollator openTextCollator();

// The same order through Qt, for texts already decoded or where ICU fails.
QCollator textQCollator();

} // namespace morvane::db
