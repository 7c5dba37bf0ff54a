#pragma once

// Small routines of the call-centre client: event names for the log, unique file names and the
// key test of the call tab's boxes.

#include "CallCenterCommonRoutines.h" // CallEventNames
#include "InternalNumber.h"

#include <QString>

// The first free path "<folder>/<base>[n]<.ext>" for n = 1, 2, ...; the file is created empty and
// exclusively, so two callers never get the same path. The folder is made with its parents.
// Throws CallCenterError when the folder or the file cannot be made.
QString MakeUniqueFileName(const QString &folder, const QString &fileName);

// True for the virtual-key codes that change the text of an edit box.
bool IsEditKey(quint16 key);
