#pragma once

// Registers the mail lists of their own windows: the accounts (28), the templates (54) and the
// rules (56).
void RegisterEmailDictionaries();
