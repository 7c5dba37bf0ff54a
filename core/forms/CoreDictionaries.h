#pragma once

// The dictionaries whose lists belong to the core's data modules, and the pick of a grantee for
// the rights tabs; registered once at start-up, after the data modules exist.
void RegisterCoreDictionaries();
