/*
 * Reloads lookup lists by comparing ticks and checks required fields before data is accepted. Load
 * ticks and change ticks must both come from GetTickCount, since they are compared directly; a
 * source set by SetTickSource replaces the system clock for both.
 */
#include "ListRoutines.h"

#include "DataSet.h"
#include "Translator.h"
#include "UserQuestions.h"

#include <QElapsedTimer>

#include <utility>

using morvane::db::DataSet;
using morvane::db::DataSetState;
using morvane::db::Field;

namespace {
TickSource &tickSource()
{
    static TickSource source;
    return source;
}

qint64 systemTicks()
{
    static QElapsedTimer timer = [] {
        QElapsedTimer t;
        t.start();
        return t;
    }();
    // Adding 1 keeps the first reading above 0, the Tag value of a list never loaded.
    return timer.elapsed() + 1;
}
} // namespace

qint64 GetTickCount()
{
    return tickSource() ? tickSource()() : systemTicks();
}

TickSource SetTickSource(TickSource source)
{
    return std::exchange(tickSource(), std::move(source));
}

void RefreshLookupIfStale(DataSet &dataSet, qint64 changeTick)
{
    // Equal ticks count as stale: with a change tick of 500, a list loaded at 500 is reloaded and
    // one loaded at 501 is kept.
    if (dataSet.tag() > changeTick)
        return;
    if (!dataSet.isActive()) {
        dataSet.open();
        return;
    }
    // A row being edited or inserted would be lost by closing, so the reload waits for a later
    // call; the Tag stays old.
    if (dataSet.state() != DataSetState::Browse)
        return;
    const Field *key = dataSet.findField(QStringLiteral("id"));
    const QVariant id = key && !dataSet.isEmpty() ? key->value() : QVariant();
    dataSet.disableControls();
    struct EnableControls
    {
        // The destructor enables the controls again even when open() throws; the new tick is then
        // not set.
        DataSet &d;
        ~EnableControls() { d.enableControls(); }
    } enable{dataSet};
    dataSet.close();
    dataSet.open();
    if (!id.isNull())
        dataSet.locate(QStringLiteral("id"), id);
    dataSet.setTag(GetTickCount());
}

bool CheckRequiredFields(DataSet &dataSet, Field **missing)
{
    for (int i = 0; i < dataSet.fieldCount(); ++i) {
        Field &field = dataSet.fieldAt(i);
        if (!field.required() || !(field.isNull() || field.asString().isEmpty()))
            continue;
        if (missing)
            *missing = &field;
        AskUser(morvane::i18n::msgFormat(QStringLiteral("msgNeedToSetDataForField"), field.displayLabel()),
                mtWarning, {mbOK}, 0, mbOK);
        return false;
    }
    if (missing)
        *missing = nullptr;
    return true;
}
