/*
 * Keeps the two dates of a period in order and sets the preset list, both under the caller's guard
 * flag, so that the handlers these changes trigger can stand down.
 */
#include "PeriodPanel.h"

#include "LocalizedDialogs.h"
#include "Translator.h"

#include <QComboBox>
#include <QDateEdit>

#include <utility>

using namespace Qt::StringLiterals;
using morvane::i18n::msg;

bool AcceptPeriodDates(QDateEdit &from, QDateEdit &to, bool &guard, bool fromChanged)
{
    if (guard)
        return false;
    if (to.date() < from.date()) {
        MessageDlgEx(msg(u"msgNeedValidDateRange"_s), mtWarning, {mbOK}, 0, mbOK);
        guard = true;
        if (fromChanged)
            to.setDate(from.date());
        else
            from.setDate(to.date());
        guard = false;
    }
    return true;
}

void ShowPeriodPreset(QComboBox &period, int index, bool &guard)
{
    // The earlier value is put back, not plain false, so a caller already holding the guard keeps
    // it.
    const bool held = std::exchange(guard, true);
    period.setCurrentIndex(index);
    guard = held;
}
