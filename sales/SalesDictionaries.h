#pragma once

// The dictionaries of the invoice and campaign lists and the campaign and sales pickers; registered with the
// picker at start-up, after their data modules exist.
void RegisterSalesDictionaries();
