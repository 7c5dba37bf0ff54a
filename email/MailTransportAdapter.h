#pragma once

// The send/receive window's sessions over the mail library.

#include "MailTransport.h"

TMailTransport MakeMailTransport(const morvane::mail::TransportOptions &options);
