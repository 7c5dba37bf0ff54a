/*
 * Keeps the names of the line's call events in two X-macro lists, so that code needed once per
 * event can be generated instead of written out. A user defines a macro with one parameter, passes
 * it as X and gets one expansion per name: LineLib.cpp turns X(Busy) into TLine_Impl::DoBusy,
 * which calls telephonyEvent(::Busy, call). The lists are separate because the two kinds take
 * different paths there. Names in the first go to telephonyEvent, which updates the history,
 * informs the listener and may raise a name from the second; those go to derivedEvent, which
 * informs the listener and queues a log row.
 */
#pragma once

// The call events a line announces, each with its Do<Name> operation. The telephony layer reports
// the first list; the line derives the second from the call's progress.
#define TLINE_TELEPHONY_EVENTS(X)                                                                            \
    X(Accepted)                                                                                              \
    X(Busy)                                                                                                  \
    X(CallBegin)                                                                                             \
    X(CallDeallocate)                                                                                        \
    X(CalledID)                                                                                              \
    X(CallEnd)                                                                                               \
    X(CallerID)                                                                                              \
    X(CallInfo)                                                                                              \
    X(CallPrivilege)                                                                                         \
    X(CallState)                                                                                             \
    X(Conferenced)                                                                                           \
    X(Connected)                                                                                             \
    X(ConnectedID)                                                                                           \
    X(Dialing)                                                                                               \
    X(Dialtone)                                                                                              \
    X(Digit)                                                                                                 \
    X(Digits)                                                                                                \
    X(Disconnected)                                                                                          \
    X(Generate)                                                                                              \
    X(Hold)                                                                                                  \
    X(HoldPendConf)                                                                                          \
    X(Idle)                                                                                                  \
    X(MediaMode)                                                                                             \
    X(NewCall)                                                                                               \
    X(Offering)                                                                                              \
    X(PendTransfer)                                                                                          \
    X(Proceeding)                                                                                            \
    X(RedirectingID)                                                                                         \
    X(RedirectionID)                                                                                         \
    X(Ring)                                                                                                  \
    X(Ringback)                                                                                              \
    X(Silence)                                                                                               \
    X(SpecialInfo)                                                                                           \
    X(Tone)

// Dialtone gives Handset, Hold gives HoldCall, PendTransfer gives TransferCall, Busy gives
// OutgoingCallBusy and CallEnd gives CallFinished. Offering gives IncomingCall unless the call is
// routed away, Connected gives UnholdCall or IncomingCallConnected, and ConnectedID gives
// OutgoingCall or OutgoingCallConnected. A name added here also needs a CallEventType enumerator
// and a matching Do operation declared in TLine_Impl. The log kind is the enumerator's value minus
// that of Handset, so the place in CallEventType matters, not the place in this list. Every line
// but the last ends in a backslash, or the macro would stop there.
#define TLINE_DERIVED_EVENTS(X)                                                                              \
    X(Handset)                                                                                               \
    X(IncomingCall)                                                                                          \
    X(IncomingCallConnected)                                                                                 \
    X(OutgoingCall)                                                                                          \
    X(OutgoingCallConnected)                                                                                 \
    X(OutgoingCallBusy)                                                                                      \
    X(HoldCall)                                                                                              \
    X(TransferCall)                                                                                          \
    X(UnholdCall)                                                                                            \
    X(CallFinished)
