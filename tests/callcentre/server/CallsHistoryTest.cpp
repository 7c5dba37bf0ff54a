/*
 * Checks a history of limited size that keeps copies of calls and finds them by handle. The first
 * test uses hand-made calls to follow which copy is found and which one leaves when the list is
 * full. The second fixes a begin time and then refreshes the entry, at the end from a real call
 * that rings on a simulated line.
 */
#include "CallsHistoryListLib.h"
#include "SimulatedProvider.h"
#include "TapiLine.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <memory>

using morvane::telephony::ManualClock;
using morvane::telephony::SimulatedProvider;
using morvane::telephony::TelephonySession;
using morvane::telephony::TTapiCall;
using morvane::telephony::TTapiLine;

namespace {

// The call belongs to no line. Its second note is there to show that the history drops notes other
// than TaskID.
std::unique_ptr<TTapiCall> callWithTask(quint32 handle, const char *task)
{
    auto call = std::make_unique<TTapiCall>(nullptr, 1, 0, handle);
    call->setNote(QStringLiteral("TaskID"), QString::fromLatin1(task));
    call->setNote(QStringLiteral("Other"), QStringLiteral("not kept"));
    return call;
}

TEST(CallsHistory, NewestCopyOfAReusedHandleWinsAndTheOldestLeavesFirst)
{
    TCallsHistoryList history(3);
    history.AddCall(*callWithTask(5, "1"));
    history.AddCall(*callWithTask(5, "2"));
    EXPECT_EQ(history.GetItem(5)->note(QStringLiteral("TaskID")), QStringLiteral("2"));
    EXPECT_EQ(history.GetItem(5)->note(QStringLiteral("Other")), QString());
    history.UpdateCall(*callWithTask(5, "3"));
    EXPECT_EQ(history.GetItem(5)->note(QStringLiteral("TaskID")), QStringLiteral("3"));
    EXPECT_EQ(history.count(), 2);

    // The list holds two entries for handle 5, so 6 fills it. Adding 7 pushes out the older copy,
    // adding 8 the newer one, and 6, 7 and 8 remain.
    history.AddCall(*callWithTask(6, "6"));
    history.UpdateCall(*callWithTask(7, "7")); // unknown: added
    EXPECT_EQ(history.count(), 3);
    history.AddCall(*callWithTask(8, "8"));
    EXPECT_EQ(history.count(), 3);
    // The two copies of handle 5 were the oldest.
    EXPECT_FALSE(history.GetItem(5));
    EXPECT_EQ(history.GetItem(8)->note(QStringLiteral("TaskID")), QStringLiteral("8"));
}

TEST(CallsHistory, BeginTimeIsFixedOnceForACallThatHasNone)
{
    TCallsHistoryList history(50);
    history.AddCall(*callWithTask(9, ""));
    const QDateTime first(QDate(2024, 3, 5), QTime(14, 7, 9));
    EXPECT_EQ(history.FixBeginTime(9, first), first);
    // The second time, 14:07:14, is ignored and the fixed 14:07:09 comes back.
    EXPECT_EQ(history.FixBeginTime(9, first.addSecs(5)), first);
    // A refresh from the call, which still has no begin time, keeps it.
    history.UpdateCall(*callWithTask(9, "4"));
    EXPECT_EQ(history.GetItem(9)->beginTime, first);
    EXPECT_FALSE(history.FixBeginTime(10, first).isValid());

    // So does a refresh from the call once it has a begin time of its own, a second later.
    SimulatedProvider provider({{QStringLiteral("Reception"), {QStringLiteral("101")}}});
    // The clock stands at 14:07:10, so the call's own begin time can be told apart from the fixed
    // one.
    ManualClock clock(first.addSecs(1));
    TelephonySession session(&provider, &clock);
    ASSERT_EQ(session.open(), 0u);
    TTapiLine line(&session);
    line.setRegistered(true);
    line.setDeviceId(0);
    line.setActive(true);
    QString error;
    const quint32 handle = provider.ring(0, QStringLiteral("5550001"), &error);
    // No event loop runs in this test, so posted events are delivered by hand before the line is
    // asked for the call.
    QCoreApplication::sendPostedEvents();
    const auto stamped = line.call(handle);
    ASSERT_TRUE(stamped);
    ASSERT_EQ(stamped->beginTime(), first.addSecs(1));
    history.AddCall(TTapiCall(nullptr, 1, 0, handle));
    EXPECT_EQ(history.FixBeginTime(handle, first), first);
    // The refresh brings in the caller number but leaves the begin time at 14:07:09.
    history.UpdateCall(*stamped);
    EXPECT_EQ(history.GetItem(handle)->beginTime, first);
    EXPECT_EQ(history.GetItem(handle)->callerNumber, QStringLiteral("5550001"));
}

} // namespace
