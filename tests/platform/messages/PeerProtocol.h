#pragma once

#include "Messages.h"

// Messages the test peer program answers.
namespace peer {
using morvane::messages::WM_USER;
constexpr quint32 Combine = WM_USER + 1; // returns wParam * 1000 + lParam
constexpr quint32 AskBack = WM_USER + 2; // sends Callback(wParam) to the reply window, returns its result + 1
constexpr quint32 Record = WM_USER + 3;  // remembers wParam
constexpr quint32 RecordedInOrder =
    WM_USER + 4;                       // count of Record messages when they came as 0, 1, 2...; else -1
constexpr quint32 Crash = WM_USER + 5; // the program dies inside the handler
constexpr quint32 HoldInDialog = WM_USER + 6; // runs a nested event loop for wParam ms, returns 7
constexpr quint32 Throw = WM_USER + 7;        // the handler raises
constexpr quint32 Quit = WM_USER + 8;
constexpr quint32 Callback = WM_USER + 100; // sent by the peer to the test's window
} // namespace peer
