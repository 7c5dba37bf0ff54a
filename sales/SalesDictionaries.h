#pragma once

// The dictionaries of the invoice and campaign lists and the campaign picker; registered with the
// picker at start-up, after their data modules exist.
void RegisterSalesDictionaries();
