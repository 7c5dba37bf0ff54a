#pragma once

// Registers the dictionary windows of their own kind: the catalogue, the property types, the
// shared settings, the currencies and the duplicate windows.
void RegisterDictionaryWindows();
