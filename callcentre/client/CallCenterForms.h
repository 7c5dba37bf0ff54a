#pragma once

// The call-centre client's two modal windows.

#include <QtGlobal>

// The client settings on that page (0 general, 1 calls, 2 other); true when closed with OK.
bool ShowOptionsDialog(int pageIndex);
// The operators registered on the server; the chosen operator's id on OK, -1 otherwise.
qint64 SelectOperator();
