#pragma once

namespace morvane::grid {
class DataTreeList;
}

// Draws each group's member count "(n)" in blue after its name in a group tree whose dataset
// carries Name, IsPrivate, IsRoot and MemCount; the root shows none.
void ShowGroupMemberCounts(morvane::grid::DataTreeList *tree);
