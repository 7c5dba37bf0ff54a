#pragma once

// The reminder sound lives in a library of its own beside the program, so that the program does
// not load the multimedia libraries (and the network and Kerberos libraries behind them) before a
// reminder first rings. The program and the library share only this header and TaskReminders.h.

#include "TaskReminders.h"

inline constexpr char kSoundLibraryName[] = "libMorvaneSound.so";
inline constexpr char kSoundFactoryName[] = "MorvaneCreateSound";
// Raised whenever the sound interface changes in a way a library built before would misread.
inline constexpr int kSoundInterfaceVersion = 1;

// The library's one export: a new player that the caller deletes, or null when the version is
// not the library's. Made and used on the main thread.
using TCreateSound = IReminderSound *(*)(int version);
