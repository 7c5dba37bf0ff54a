#pragma once

// The kinds and buttons of a message box, and the results a modal form returns: the words the
// data side asks its questions in and the forms answer them in.

#include "ModalResult.h"

#include <initializer_list>

enum TMsgDlgType { mtWarning, mtError, mtInformation, mtConfirmation, mtCustom };

enum TMsgDlgBtn {
    mbYes,
    mbNo,
    mbOK,
    mbCancel,
    mbAbort,
    mbRetry,
    mbIgnore,
    mbAll,
    mbNoToAll,
    mbYesToAll,
    mbHelp,
};
inline constexpr int kMsgDlgBtnCount = mbHelp + 1;

// A set of button kinds; a box shows them in the order of the enumeration.
class TMsgDlgButtons
{
public:
    constexpr TMsgDlgButtons() = default;
    constexpr TMsgDlgButtons(std::initializer_list<TMsgDlgBtn> buttons)
    {
        for (TMsgDlgBtn b : buttons)
            m_bits |= 1u << b;
    }
    constexpr bool contains(TMsgDlgBtn b) const { return m_bits & (1u << b); }
    constexpr int count() const
    {
        int n = 0;
        for (int b = 0; b < kMsgDlgBtnCount; ++b)
            n += contains(TMsgDlgBtn(b)) ? 1 : 0;
        return n;
    }
    constexpr bool operator==(const TMsgDlgButtons &) const = default;

private:
    unsigned m_bits = 0;
};
