#pragma once

#include <array>

// Routines shared by the call-centre library and its two client programs: ServerDateTime
// conversions, the process's log files, reference strings and the computer's name. The target
// is a shared library, so a process that hosts the library has one logger for both.

#include "CallCenter.h"

#include <QDateTime>
#include <QLoggingCategory>
#include <QString>

#include <functional>
#include <string>

#define TELEVEER_COMMON_API __attribute__((visibility("default")))

// The debugger output of the call centre: every log line goes here as well.
TELEVEER_COMMON_API const QLoggingCategory &lcCallCenter();

using CallCenterClock = std::function<QDateTime()>;

// The local time that log names and log lines use; an empty clock restores the wall clock.
TELEVEER_COMMON_API void SetCallCenterClock(CallCenterClock clock);
TELEVEER_COMMON_API QDateTime CallCenterNow();

// Fields that form no valid date give today's date, no valid time of day the current time.
TELEVEER_COMMON_API QDateTime ServerDateTimeToDateTime(const ServerDateTime &value);
TELEVEER_COMMON_API ServerDateTime DateTimeToServerDateTime(const QDateTime &value);

// Starts the pair "CallCenter<side>Info <stamp>.log" and "CallCenter<side>Error <stamp>.log" in
// the folder (created with its parents) and makes them the process's logger, omniORB's trace
// going to the information file. The files are appended to and readable by the user only, since
// they hold callers' numbers. False when the folder or a file cannot be made.
TELEVEER_COMMON_API bool CreateCallCenterLog(const QString &folder, const QString &side);
// The files of the installed logger; empty before the first CreateCallCenterLog.
TELEVEER_COMMON_API QString CallCenterInfoLogName();
TELEVEER_COMMON_API QString CallCenterErrorLogName();

// A line to the debugger output and the information file; never fails.
TELEVEER_COMMON_API void CallCenterLog(const QString &line);
// A line to the debugger output and the error file; never fails.
TELEVEER_COMMON_API void CallCenterLogError(const QString &line);

// The reference of an active servant as a reference string; empty for no servant. Throws the
// POA's exceptions: its callers catch them.
TELEVEER_COMMON_API std::string ServantToString(CORBA::ORB_ptr orb, PortableServer::POA_ptr poa,
                                                PortableServer::Servant servant);
// A reference as a reference string; empty for nil.
TELEVEER_COMMON_API std::string ReferenceToString(CORBA::ORB_ptr orb, CORBA::Object_ptr reference);

// The text of a failure of the ORB, as the server reports it ("CORBA exception TRANSIENT ...").
TELEVEER_COMMON_API QString CorbaFailureText(const CORBA::Exception &failure);

// Inside a catch block whose failure changes nothing (a shutdown, an object already gone): writes
// what failed to the debugger output, so the failure is never lost silently.
TELEVEER_COMMON_API void LogIgnoredFailure(const char *where) noexcept;

// Deactivates a listener servant of this process and drops its reference; the POA lets go of it
// once no call on it is running.
template <class Servant> void FreeServant(Servant *&servant) noexcept
{
    if (!servant)
        return;
    try {
        PortableServer::POA_var poa = servant->_default_POA();
        PortableServer::ObjectId_var id = poa->servant_to_id(servant);
        poa->deactivate_object(id);
    } catch (...) {
        LogIgnoredFailure("deactivating a listener");
    }
    servant->_remove_ref();
    servant = nullptr;
}

TELEVEER_COMMON_API QString GetLocalComputerName();

// The CallEventType members' own names, indexed by the value (log lines of server and client).
TELEVEER_COMMON_API extern const std::array<const char *, 44> CallEventNames;
