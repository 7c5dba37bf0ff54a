#pragma once

#include "Messages.h"

#include <QString>

// The window messages between the notes program and the main program, and the names by which
// each finds the other's windows. The notes program reads wParam only.
constexpr quint32 WM_NEWNOTE = morvane::messages::WM_USER + 1;
constexpr quint32 WM_NOTESCHANGED = morvane::messages::WM_USER + 2;
constexpr quint32 WM_SHOWNOTE = morvane::messages::WM_USER + 3;
constexpr quint32 WM_DELETENOTE = morvane::messages::WM_USER + 4;
constexpr quint32 WM_RECREATETRANSPARENT = morvane::messages::WM_USER + 5;
constexpr quint32 WM_CLOSE = 0x0010;

inline QString notesWindowClass()
{
    return QStringLiteral("TfrmOptions");
}
inline QString notesWindowCaption()
{
    return QStringLiteral("Заметки");
}
inline QString noteWindowClass()
{
    return QStringLiteral("TfrmNote");
}
inline QString mainWindowClass()
{
    return QStringLiteral("TfrmMain");
}
inline QString mainWindowCaption()
{
    return QStringLiteral("Morvane CRM");
}
