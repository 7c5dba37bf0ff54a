#pragma once

// Service routines of lists and edit dialogs: the lazy reload of lookup lists and the
// required-field test.

#include <QtGlobal>

#include <functional>

namespace morvane::db {
class DataSet;
class Field;
} // namespace morvane::db

// The system tick count (milliseconds, never 0) that load ticks and change ticks are taken from.
qint64 GetTickCount();
using TickSource = std::function<qint64()>;
// Lets tests drive the ticks; returns the previous source. Empty restores the system clock.
TickSource SetTickSource(TickSource source);

// Reloads a lookup list when its table was written since the list was loaded: the dataset's tag
// holds its load tick, changeTick is its table's change tick. An open, browsing list is reopened
// on the same row with its controls disabled and gets the current tick; a closed one is only
// opened (keeping its tick, so the next call reloads it once more). A reopen failure raises.
void RefreshLookupIfStale(morvane::db::DataSet &dataSet, qint64 changeTick);

// Shows "msgNeedToSetDataForField" (warning, OK) for the first required field that is null or
// empty and returns false; true when there is none. missing receives that field.
bool CheckRequiredFields(morvane::db::DataSet &dataSet, morvane::db::Field **missing = nullptr);
