/*
 * Drives calls on one line through their life and checks the events and states at each step. A
 * test lets the provider play the other side of the exchange, or makes a request on the call, and
 * then compares take(), which gives the events since the take() before, with an exact ordered
 * list. In these lists A is the first call and B the second. Time for delayed drops and releases
 * moves with clock.advance, while request time-outs are given in milliseconds.
 */
#include "LineFixture.h"

#include <atomic>
#include <thread>

namespace morvane::telephony::test {

namespace {

using Names = std::vector<const char *>;

// Turns a short list of literals into the type that take() returns. An empty list stands for no
// events at all.
QStringList ev(const Names &names)
{
    QStringList list;
    for (const char *n : names)
        list << QString::fromLatin1(n);
    return list;
}

} // namespace

using CallFlowTest = LineFixture;

TEST_F(CallFlowTest, IncomingCallAnsweredAndHungUp)
{
    QString error;
    // ring returns the handle of the new call, or 0 with the reason in error.
    const quint32 handle = provider.ring(0, u"+7 (495) 123-45-67"_s, &error);
    ASSERT_NE(handle, 0u) << error.toStdString();
    EXPECT_EQ(take(), ev({"A:NewCall", "A:CallState", "A:Offering", "A:CallPrivilege", "A:CallBegin",
                          "A:CallInfo", "A:CallerID", "A:CalledID", "Ring 1"}));
    const auto call = line->call(handle);
    ASSERT_TRUE(call);
    EXPECT_EQ(call->state(), 0x2u);
    // state is the current state alone, while statesSeen gathers each state the call has been in
    // as bits of a mask. They agree here because offering is the first one.
    EXPECT_EQ(call->statesSeen(), 0x2u);
    EXPECT_EQ(call->origin(), 0x80u);
    EXPECT_TRUE(call->isIncoming());
    EXPECT_FALSE(call->isOutgoing());
    EXPECT_TRUE(call->isOffering());
    EXPECT_TRUE(call->alive());
    // The fixture's clock starts at a fixed time, so begin and end times can be compared exactly.
    EXPECT_EQ(call->beginTime(), QDateTime(QDate(2024, 3, 5), QTime(14, 7, 9)));
    EXPECT_EQ(call->party(Party::Caller), (PartyId{0x8, u"+7 (495) 123-45-67"_s}));
    EXPECT_EQ(call->partyNumber(Party::Called), u"101"_s);
    // The remote party depends on the state. It is the caller while the call is offered and the
    // connected party once it is answered.
    EXPECT_EQ(call->remoteParty(), Party::Caller);

    call->answer();
    EXPECT_EQ(take(), ev({"A:CallState", "A:Connected", "A:CallInfo", "A:ConnectedID"}));
    EXPECT_EQ(call->statesSeen(), 0x102u);
    EXPECT_TRUE(call->isConnected());
    EXPECT_TRUE(call->isActive());
    EXPECT_EQ(call->remoteParty(), Party::Connected);
    EXPECT_EQ(call->partyNumber(Party::Connected), u"+7 (495) 123-45-67"_s);

    // Each digit arrives as an event of its own, and digitsReceived joins them in order.
    ASSERT_TRUE(provider.sendDigits(handle, u"1#"_s, &error));
    EXPECT_EQ(take(), ev({"A:Digit", "A:Digit"}));
    EXPECT_EQ(call->digitsReceived(), u"1#"_s);

    ASSERT_TRUE(provider.remoteHangUp(handle, &error));
    EXPECT_EQ(take(), ev({"A:CallState", "A:Disconnected"}));
    // One millisecond short of the delay nothing may happen yet. This and the next step together
    // fix it at exactly 500 ms.
    clock.advance(499);
    EXPECT_EQ(take(), ev({}));
    clock.advance(1); // dropped after 500 ms
    EXPECT_EQ(take(), ev({"A:CallState", "A:Idle", "A:CallEnd"}));
    EXPECT_FALSE(call->alive());
    EXPECT_EQ(call->endTime(), QDateTime(QDate(2024, 3, 5), QTime(14, 7, 9, 500)));
    // An idle call is no longer alive but still counts on the line until it is released.
    EXPECT_EQ(line->callCount(), 1);
    clock.advance(500); // freed 500 ms after it went idle
    EXPECT_EQ(take(), ev({"A:CallDeallocate"}));
    EXPECT_EQ(line->callCount(), 0);
    // The test's own pointer keeps the object usable after the line has let go of it. Only the
    // handle turns 0, and the states seen can still be read.
    EXPECT_EQ(call->handle(), 0u);
    // Hex 4103 is 4000 for disconnected, 100 for connected, 2 for offering and 1 for idle.
    EXPECT_EQ(call->statesSeen(), 0x4103u);
}

TEST_F(CallFlowTest, OutgoingCallGetsBusy)
{
    // With a number given, the call goes straight to dialing and then ringback, without a dial
    // tone.
    const auto call = line->makeCall(u"5551234"_s);
    ASSERT_TRUE(call);
    EXPECT_EQ(take(), ev({"A:NewCall", "A:CallState", "A:Dialing", "A:CallBegin", "A:CallInfo", "A:CalledID",
                          "A:ConnectedID", "A:CallState", "A:Ringback"}));
    EXPECT_EQ(call->origin(), 0x1u);
    EXPECT_TRUE(call->isOutgoing());
    EXPECT_FALSE(call->isIncoming());
    EXPECT_TRUE(call->isDialing());
    EXPECT_EQ(call->remoteParty(), Party::Called);
    EXPECT_EQ(call->partyNumber(Party::Called), u"5551234"_s);

    QString error;
    ASSERT_TRUE(provider.remoteBusy(call->handle(), &error));
    EXPECT_EQ(take(), ev({"A:CallState", "A:Busy"}));
    EXPECT_TRUE(call->isBusy());
    // The "is" questions look at the current state and the "was" ones at the states seen, so
    // dialing still counts although the call is now busy.
    EXPECT_TRUE(call->wasBusy());
    EXPECT_TRUE(call->wasDialing());
    EXPECT_FALSE(call->wasConnected());

    // Dropping from this side makes the call idle at once, without the wait that follows a remote
    // hang-up.
    call->drop();
    EXPECT_EQ(take(), ev({"A:CallState", "A:Idle", "A:CallEnd"}));
}

TEST_F(CallFlowTest, DialToneThenDial)
{
    // An empty number opens the call at its dial tone. The called party is not known yet, so its
    // events come only after dial.
    const auto call = line->makeCall(QString());
    EXPECT_EQ(take(), ev({"A:NewCall", "A:CallState", "A:Dialtone", "A:CallBegin", "A:CallInfo"}));
    EXPECT_TRUE(call->isOutgoing());
    EXPECT_FALSE(call->isDialing());
    call->dial(u"300"_s);
    EXPECT_EQ(take(), ev({"A:CallState", "A:Dialing", "A:CallInfo", "A:CalledID", "A:ConnectedID",
                          "A:CallState", "A:Ringback"}));
    // Once the call rings at the other end, further digits are refused with an error code.
    try {
        call->dial(u"301"_s);
        FAIL() << "a ringing call took more digits";
    } catch (const ETapiError &e) {
        EXPECT_EQ(e.code(), 0x8000001Cu);
    }
}

TEST_F(CallFlowTest, HoldAndUnhold)
{
    const auto call = connectedIncoming();
    // A state joins the states seen only after the events of its own message.
    QStringList heldBefore;
    // This handler takes the place of the fixture's, so it has to record the events itself for
    // take() to find them. It also notes what wasHeld answers while each event is being delivered.
    line->setEventHandler([&](LineEvent e, quint32 handle) {
        events << name(handle) + u':' + lineEventName(e);
        if (e == LineEvent::Hold || e == LineEvent::Connected)
            heldBefore << lineEventName(e) + (call->wasHeld() ? u" after a hold"_s : u" first"_s);
    });
    call->hold();
    EXPECT_EQ(take(), ev({"A:CallState", "A:Hold"}));
    EXPECT_TRUE(call->isHeld());
    EXPECT_FALSE(call->isActive());
    call->unhold();
    EXPECT_EQ(take(), ev({"A:CallState", "A:Connected"}));
    EXPECT_EQ(heldBefore, (QStringList{u"Hold first"_s, u"Connected after a hold"_s}));
    // Hex 502 is 400 for held, 100 for connected and 2 for offering.
    EXPECT_EQ(call->statesSeen(), 0x502u);
    EXPECT_FALSE(call->isHeld());
    EXPECT_TRUE(call->isActive());
}

TEST_F(CallFlowTest, BlindTransferOutcomes)
{
    struct Case
    {
        TransferOutcome outcome;
        quint32 error;
        Names events;
        quint32 stateAfter;
        int timeoutMs = -1; // the session's minute
    };
    // Only a successful transfer ends the call on this line. A refusal or a missing reply gives no
    // events and leaves the call offering, so it can still be answered.
    const Case cases[] = {
        {TransferOutcome::Succeeds, 0, {"A:CallState", "A:Idle", "A:CallEnd"}, 0x1},
        {TransferOutcome::Fails, 0x80000021, {}, 0x2},
        // A transfer's own time shorter than the session's: it fails as a reply never given.
        {TransferOutcome::NoReply, 0x80000048, {}, 0x2, 30},
    };
    for (const Case &c : cases) {
        // Each round rings a new call, and clearing the names makes it A again, as the expected
        // lists need.
        names.clear();
        QString error;
        ASSERT_TRUE(provider.setTransferOutcome(0, c.outcome, &error));
        const auto call = ringIn(u"5550002"_s);
        // Stays 0 when nothing is thrown, so one comparison covers both success and the expected
        // error.
        quint32 code = 0;
        try {
            call->blindTransfer(u"200"_s, c.timeoutMs);
        } catch (const ETapiError &e) {
            code = e.code();
        }
        EXPECT_EQ(code, c.error);
        EXPECT_EQ(take(), ev(c.events));
        EXPECT_EQ(call->state(), c.stateAfter);
    }
}

TEST_F(CallFlowTest, BlindTransferToADeviceOfTheExchangeRingsIt)
{
    // A second line opens device 1, whose number is 102, so that the transferred call has
    // somewhere to ring.
    TTapiLine sales(&session);
    sales.setRegistered(true);
    sales.setDeviceId(1);
    sales.setActive(true);
    const auto call = ringIn(u"5550007"_s);
    call->blindTransfer(u"102"_s);
    take();
    // The exchange now lists two calls: the old one idle on device 0 and a new one offered on
    // device 1, still showing the original caller.
    const QStringList calls = provider.list().filter(u"call "_s);
    EXPECT_EQ(calls.filter(u" on device 0: idle,"_s).size(), 1) << calls.join(u'|').toStdString();
    EXPECT_EQ(calls.filter(u" on device 1: offering, from 5550007 to 102"_s).size(), 1)
        << calls.join(u'|').toStdString();
}

TEST_F(CallFlowTest, ConsultationTransferAndConference)
{
    struct Case
    {
        TransferMode mode;
        Names events;
        quint32 stateAfter;
    };
    const Case cases[] = {
        {TransferMode::Transfer,
         {"B:CallState", "B:Idle", "B:CallEnd", "A:CallState", "A:Idle", "A:CallEnd"},
         0x1},
        {TransferMode::Conference, {"B:CallState", "B:Conferenced", "A:CallState", "A:Conferenced"}, 0x800},
    };
    for (const Case &c : cases) {
        names.clear();
        const auto held = connectedIncoming();
        // Puts the first call on hold pending the transfer and opens a second one at its dial tone
        // to consult the target.
        const auto consultation = held->setupTransfer();
        ASSERT_TRUE(consultation);
        EXPECT_EQ(take(), ev({"A:CallState", "A:PendTransfer", "B:NewCall", "B:CallState", "B:Dialtone",
                              "B:CallBegin", "B:CallInfo"}));
        EXPECT_TRUE(held->isHeld());
        EXPECT_FALSE(held->isActive());
        EXPECT_TRUE(consultation->isOutgoing());
        consultation->dial(u"300"_s);
        QString error;
        ASSERT_TRUE(provider.remoteAnswer(consultation->handle(), &error));
        // The events of dialing and answering are taken and thrown away, so the next comparison
        // holds only those of the completion.
        take();
        EXPECT_TRUE(consultation->isConnected());
        EXPECT_EQ(consultation->partyNumber(Party::Connected), u"300"_s);
        // A transfer ends both calls on this line, while a conference keeps both. In either case
        // the events of the consultation call come first.
        held->completeTransfer(*consultation, c.mode);
        EXPECT_EQ(take(), ev(c.events));
        EXPECT_EQ(held->state(), c.stateAfter);
        EXPECT_EQ(consultation->state(), c.stateAfter);
        EXPECT_EQ(held->isConnected(), c.mode == TransferMode::Conference);
    }
}

TEST_F(CallFlowTest, UnholdTakesBackACallHeldForTransfer)
{
    const auto held = connectedIncoming();
    const auto consultation = held->setupTransfer();
    ASSERT_TRUE(consultation);
    take();
    // unhold also works on a call waiting for transfer. It does not end the consultation call,
    // which the caller still has to drop.
    held->unhold();
    EXPECT_EQ(take(), ev({"A:CallState", "A:Connected"}));
    EXPECT_TRUE(held->isConnected());
    EXPECT_FALSE(held->isHeld());
    EXPECT_EQ(consultation->state(), 0x8u); // still at its dial tone
}

TEST_F(CallFlowTest, RequestWithoutReplyTimesOutWhileEventsGoOn)
{
    QString error;
    ASSERT_TRUE(provider.setTransferOutcome(0, TransferOutcome::NoReply, &error));
    const auto first = ringIn(u"5550003"_s);
    // The limit is shortened only after the first call is set up. The transfer below names no time
    // of its own, so this one applies.
    session.setRequestTimeout(30);
    // A second call arrives while nothing has handled its messages yet.
    ASSERT_NE(provider.ring(0, u"5550004"_s, &error), 0u);
    quint32 code = 0;
    try {
        first->blindTransfer(u"200"_s);
    } catch (const ETapiError &e) {
        code = e.code();
    }
    // The events are then read directly, without take(), to show that they were handled before the
    // request returned.
    EXPECT_EQ(code, 0x80000048u);
    // The waiting request handled the second call's messages on this thread.
    EXPECT_EQ(events, ev({"B:NewCall", "B:CallState", "B:Offering", "B:CallPrivilege", "B:CallBegin",
                          "B:CallInfo", "B:CallerID", "B:CalledID", "Ring 1"}));
    // The time-out leaves the first call as it was, still offering.
    EXPECT_EQ(first->state(), 0x2u);
}

TEST_F(CallFlowTest, RequestOfAnotherThreadLeavesEventsFlowing)
{
    QString error;
    ASSERT_TRUE(provider.setTransferOutcome(0, TransferOutcome::NoReply, &error));
    const auto first = ringIn(u"5550005"_s);
    std::atomic<bool> waiting{true};
    // Starts at 1, so a 0 at the end can only come from a request that succeeded.
    std::atomic<quint32> code{1};
    std::thread worker([&] {
        try {
            first->blindTransfer(u"200"_s);
            code = 0;
        } catch (const ETapiError &e) {
            code = e.code();
        }
        waiting = false;
    });
    // Waits until the provider holds back the reply, which shows that the request has reached it.
    // The second condition ends the loop if the request fails early, as it would otherwise spin
    // forever.
    while (provider.withheldReplies() == 0 && waiting)
        std::this_thread::yield();
    // The worker must be joined before FAIL returns, because destroying a running std::thread ends
    // the program.
    if (provider.withheldReplies() != 1) {
        worker.join();
        FAIL() << "the request failed at once: " << std::hex << code.load();
    }
    // The worker waits for its reply (up to the full time-out) while this thread handles a new call.
    ASSERT_NE(provider.ring(0, u"5550006"_s, &error), 0u);
    // value(0) gives an empty string when there are no events, so the check fails cleanly instead
    // of reading past the list.
    EXPECT_EQ(take().value(0), u"B:NewCall"_s);
    EXPECT_TRUE(waiting);
    // The replies have to go out before the join, or the join would last until the request timed
    // out.
    provider.sendWithheldReplies();
    worker.join();
    EXPECT_EQ(code.load(), 0u);
}

TEST_F(CallFlowTest, RequestsOnCallsThatAreGone)
{
    const auto call = ringIn(u"5550007"_s);
    call->drop();
    take();
    // Dropping only makes the call idle. It is released 500 ms later, and from then on its handle
    // is 0.
    clock.advance(500);
    take();
    ASSERT_EQ(call->handle(), 0u);
    // Each lambda has a type of its own, so both are wrapped in std::function to fit one list.
    for (const auto &request :
         {std::function<void()>([&] { call->answer(); }), std::function<void()>([&] { call->hold(); })}) {
        try {
            request();
            ADD_FAILURE() << "a freed call took a request";
        } catch (const ETapiError &e) {
            EXPECT_EQ(e.code(), 0x80000018u);
        }
    }
}

TEST_F(CallFlowTest, RegistrationSwitchForgetsAndFindsTheDevice)
{
    line->setRegistered(false);
    EXPECT_EQ(line->deviceId(), -1);
    EXPECT_FALSE(line->active());
    line->setRegistered(true);
    // Registering again finds the same device, but the line stays inactive until it is switched
    // on, so the ring below is refused.
    EXPECT_EQ(line->deviceId(), 0);
    EXPECT_FALSE(line->active());
    EXPECT_EQ(line->addresses(), QStringList{u"101"_s});
    QString error;
    EXPECT_EQ(provider.ring(0, u"5550008"_s, &error), 0u);
    EXPECT_EQ(error, u"device 0 is not open"_s);
}

} // namespace morvane::telephony::test
