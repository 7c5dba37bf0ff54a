#pragma once

// The desktop keyring's client library (and the D-Bus code behind it) is loaded with a library of
// our own beside the program, the first time a password is read from or put into the keyring,
// rather than at every start. The program and the library share this header.

#include "PasswordVault.h"

inline constexpr char kKeyringLibraryName[] = "libMorvaneKeyring.so";
inline constexpr char kKeyringFactoryName[] = "MorvaneCreateKeyring";
// Raised whenever this header or TPasswordVault changes in a way a library built before would misread.
inline constexpr int kKeyringInterfaceVersion = 1;

// The library's one export: the keyring, waiting at most timeoutMs for each answer, or null when
// the version is not the library's. The caller deletes it.
using TCreateKeyring = TPasswordVault *(*)(int version, int timeoutMs);
