#pragma once

// The sessions over the mail library live in a library of their own beside the program, so that
// the program does not load vmime and the TLS libraries behind it before it first sends or
// receives. The program and the library share only this header and MailTransport.h.

#include "MailTransport.h"

inline constexpr char kMailLibraryName[] = "libMorvaneMail.so";
inline constexpr char kMailFactoryName[] = "MorvaneCreateMailTransport";
// Raised whenever the transport's interface changes in a way a library built before would misread.
inline constexpr int kMailInterfaceVersion = 1;

// The library's one export: fills the transport with its sessions; false when the version is not
// the library's. Called on the main thread.
using TCreateMailTransport = bool (*)(int version, const morvane::mail::TransportOptions &options,
                                      TMailTransport &transport);

// The program's transport: the library of the folder, loaded at the first run that needs it.
TMailTransport MailModuleTransport(const QString &folder,
                                   const morvane::mail::TransportOptions &options = {});
