#pragma once

// The dictionaries of the task lists (types, results, states, roles, priorities); registered with
// the picker at start-up, after the task data module exists.
void RegisterTaskDictionaries();
