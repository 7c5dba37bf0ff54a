/*
 * Keeps one process-wide pair of log files and a replaceable clock, and turns server times, object
 * references and CORBA failures into ordinary Qt and standard values. A log line goes to the Qt
 * category first, then through writeLine, which stamps it with CallCenterNow and appends it to the
 * information or error file. Until CreateCallCenterLog has succeeded, the category alone receives
 * lines. loggerLock guards the files and clockLock the clock; writeLine takes the second while
 * holding the first, so code holding clockLock must not log.
 */
#include "CallCenterCommonRoutines.h"

#include <cstdio>

#include <QDir>
#include <QFile>
#include <QSysInfo>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <memory>
#include <mutex>

using namespace Qt::StringLiterals;

namespace {

// Lines are debug messages, shown when the category is switched on; errors are warnings.
Q_LOGGING_CATEGORY(category, "morvane.callcentre", QtInfoMsg)

// One log file, opened for appending, user-only.
class LogFile
{
public:
    explicit LogFile(const QString &name) : m_name(name)
    {
        const QByteArray path = QFile::encodeName(name);
        // The mode applies only when open creates the file, which is why the rights are set again
        // below. O_APPEND puts each write at the current end, so reopening an existing log keeps
        // its earlier lines.
        m_fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, S_IRUSR | S_IWUSR);
        // A file made earlier with wider rights is narrowed: it holds callers' numbers too.
        if (m_fd >= 0 && ::fchmod(m_fd, S_IRUSR | S_IWUSR) != 0) {
            ::close(m_fd);
            // Makes isOpen false, so CreateCallCenterLog refuses this file, and keeps the
            // destructor from closing the descriptor again.
            m_fd = -1;
        }
    }
    ~LogFile()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    // The object owns its descriptor; a copy would close the same number a second time.
    LogFile(const LogFile &) = delete;
    LogFile &operator=(const LogFile &) = delete;

    bool isOpen() const { return m_fd >= 0; }
    const QString &name() const { return m_name; }

    // Repeats until the whole buffer is out, since one write may take only part of it: if 60 of
    // 100 bytes are accepted, done becomes 60 and the next call passes the last 40. An error ends
    // the loop and the rest of the line is dropped without telling the caller.
    void write(const QByteArray &bytes) const
    {
        qsizetype done = 0;
        while (done < bytes.size()) {
            const ssize_t n =
                ::write(m_fd, bytes.constData() + done, static_cast<size_t>(bytes.size() - done));
            if (n <= 0)
                return;
            done += n;
        }
    }

private:
    QString m_name;
    int m_fd = -1;
};

// Both pointers are null until CreateCallCenterLog installs them, and they are replaced together
// under loggerLock.
struct Logger
{
    std::unique_ptr<LogFile> info;
    std::unique_ptr<LogFile> error;
};

std::mutex loggerLock;
Logger logger;
std::mutex clockLock;
CallCenterClock logClock;

// Builds the stamp, the text and the line end in one buffer, so that a line normally reaches the
// file in a single write. A line that already ends in a newline gets no second one.
QByteArray stampedLine(const QString &line)
{
    QByteArray bytes = CallCenterNow().toString(u"yyyy-MM-dd hh:mm:ss.zzz "_s).toUtf8();
    bytes += line.toUtf8();
    if (!bytes.endsWith('\n'))
        bytes += '\n';
    return bytes;
}

void writeLine(bool toError, const QString &line)
{
    // Held over the write as well, so lines of different threads do not mix and the file cannot be
    // replaced meanwhile. The clock also runs under this lock: a clock function that logs would
    // lock it twice.
    std::lock_guard guard(loggerLock);
    const auto &file = toError ? logger.error : logger.info;
    if (file)
        file->write(stampedLine(line));
}

// omniORB's own trace: into the information file once a logger exists.
void orbTrace(const char *text)
{
    const QString line = QString::fromLocal8Bit(text).trimmed();
    qCDebug(category).noquote() << line;
    writeLine(false, line);
}

} // namespace

const QLoggingCategory &lcCallCenter()
{
    return category();
}

void SetCallCenterClock(CallCenterClock newClock)
{
    std::lock_guard guard(clockLock);
    logClock = std::move(newClock);
}

QDateTime CallCenterNow()
{
    // The clock is copied under the lock and called after its release, so a clock function may
    // itself call SetCallCenterClock.
    CallCenterClock current;
    {
        std::lock_guard guard(clockLock);
        current = logClock;
    }
    return current ? current() : QDateTime::currentDateTime();
}

// Checks date and time separately, so one bad half does not discard the other: 30 February at
// 10:15 gives today at 10:15. The present moment is read once, so when both halves are replaced
// they come from the same instant.
QDateTime ServerDateTimeToDateTime(const ServerDateTime &value)
{
    const QDateTime now = CallCenterNow();
    QDate date(value.Year, value.Month, value.Day);
    // The fields are unsigned 16-bit numbers, so a year such as 65535 can arrive and form a valid
    // QDate; years above 9999 are refused here.
    if (!date.isValid() || value.Year > 9999)
        date = now.date();
    QTime time(value.Hour, value.Minute, value.Second, value.MilliSecond);
    if (!time.isValid())
        time = now.time();
    return QDateTime(date, time);
}

// A null QDateTime gives zeros for the date and 65535 for each time field, because QTime reports
// -1 for them. ServerDateTimeToDateTime finds both halves invalid and replaces them with the
// current date and time.
ServerDateTime DateTimeToServerDateTime(const QDateTime &value)
{
    const QDate date = value.date();
    const QTime time = value.time();
    ServerDateTime result{};
    result.Year = static_cast<CORBA::UShort>(date.year());
    result.Month = static_cast<CORBA::UShort>(date.month());
    result.Day = static_cast<CORBA::UShort>(date.day());
    result.Hour = static_cast<CORBA::UShort>(time.hour());
    result.Minute = static_cast<CORBA::UShort>(time.minute());
    result.Second = static_cast<CORBA::UShort>(time.second());
    result.MilliSecond = static_cast<CORBA::UShort>(time.msec());
    return result;
}

bool CreateCallCenterLog(const QString &folder, const QString &side)
{
    try {
        if (!QDir().mkpath(folder))
            return false;
        // The stamp goes down to seconds only; a second call for the same folder and side within
        // one second opens the same files and appends to them.
        const QString stamp = CallCenterNow().toString(u"yyyy.MM.dd hh-mm-ss"_s);
        const QDir dir(folder);
        auto info = std::make_unique<LogFile>(dir.filePath(u"CallCenter%1Info %2.log"_s.arg(side, stamp)));
        auto error = std::make_unique<LogFile>(dir.filePath(u"CallCenter%1Error %2.log"_s.arg(side, stamp)));
        // Both files must be open before the logger is touched, so a failure leaves the earlier
        // logger working.
        if (!info->isOpen() || !error->isOpen())
            return false;
        {
            std::lock_guard guard(loggerLock);
            // Assigning over the earlier files closes them; the lock ensures that no writeLine is
            // still using them.
            logger.info = std::move(info);
            logger.error = std::move(error);
        }
        // Every line carries the logger's own time stamp already.
        omniORB::traceTime = false;
        // Set after the files are in place, so the trace lines that follow already find the
        // information file.
        omniORB::setLogFunction(orbTrace);
        return true;
    } catch (...) {
        return false;
    }
}

QString CallCenterInfoLogName()
{
    std::lock_guard guard(loggerLock);
    return logger.info ? logger.info->name() : QString();
}

QString CallCenterErrorLogName()
{
    std::lock_guard guard(loggerLock);
    return logger.error ? logger.error->name() : QString();
}

void CallCenterLog(const QString &line)
{
    try {
        // The category starts at the information level, so this debug line shows only when it is
        // switched on; the warning in the handler shows by default.
        qCDebug(category).noquote() << line;
        writeLine(false, line);
    } catch (...) {
        // The log file failed; the line still goes to the category.
        qCWarning(category).noquote() << "log file not written:" << line;
    }
}

void CallCenterLogError(const QString &line)
{
    try {
        qCWarning(category).noquote() << line;
        writeLine(true, line);
    } catch (...) {
        qCCritical(category).noquote() << "error log file not written:" << line;
    }
}

// The reference that the POA returns belongs to this function, and the _var releases it once its
// text is made.
std::string ServantToString(CORBA::ORB_ptr orb, PortableServer::POA_ptr poa, PortableServer::Servant servant)
{
    if (!servant)
        return {};
    CORBA::Object_var reference = poa->servant_to_reference(servant);
    return ReferenceToString(orb, reference);
}

std::string ReferenceToString(CORBA::ORB_ptr orb, CORBA::Object_ptr reference)
{
    if (CORBA::is_nil(reference))
        return {};
    // The ORB allocates the string; String_var frees it on return, after the copy into std::string
    // has been made.
    CORBA::String_var text = orb->object_to_string(reference);
    return std::string(text.in());
}

// System exceptions carry a minor code, written in hexadecimal, and a completion status: minor 26
// with COMPLETED_NO reads "(minor 0x1a, not completed)". Other exceptions have neither, so their
// name alone is given.
QString CorbaFailureText(const CORBA::Exception &failure)
{
    if (const auto *system = CORBA::SystemException::_downcast(&failure))
        return u"CORBA exception %1 (minor 0x%2, %3)"_s.arg(QLatin1String(system->_name()))
            .arg(system->minor(), 0, 16)
            .arg(system->completed() == CORBA::COMPLETED_YES  ? "completed"_L1
                 : system->completed() == CORBA::COMPLETED_NO ? "not completed"_L1
                                                              : "maybe completed"_L1);
    return u"CORBA exception %1"_s.arg(QLatin1String(failure._name()));
}

// The position is the event's value, from 0 for "Accepted" to 43 for "CallFinished", so a new
// event type needs its name at the matching place. A list shorter than 44 would still compile and
// end in null pointers.
const std::array<const char *, 44> CallEventNames = {"Accepted",
                                                     "Busy",
                                                     "CallBegin",
                                                     "CallDeallocate",
                                                     "CalledID",
                                                     "CallEnd",
                                                     "CallerID",
                                                     "CallInfo",
                                                     "CallPrivilege",
                                                     "CallState",
                                                     "Conferenced",
                                                     "Connected",
                                                     "ConnectedID",
                                                     "Dialing",
                                                     "Dialtone",
                                                     "Disconnected",
                                                     "Generate",
                                                     "Hold",
                                                     "HoldPendConf",
                                                     "Idle",
                                                     "MediaMode",
                                                     "NewCall",
                                                     "Offering",
                                                     "PendTransfer",
                                                     "Proceeding",
                                                     "RedirectingID",
                                                     "RedirectionID",
                                                     "Ring",
                                                     "Ringback",
                                                     "Silence",
                                                     "SpecialInfo",
                                                     "Tone",
                                                     "Digit",
                                                     "Digits",
                                                     "Handset",
                                                     "IncomingCall",
                                                     "IncomingCallConnected",
                                                     "OutgoingCall",
                                                     "OutgoingCallConnected",
                                                     "OutgoingCallBusy",
                                                     "HoldCall",
                                                     "TransferCall",
                                                     "UnholdCall",
                                                     "CallFinished"};

void LogIgnoredFailure(const char *where) noexcept
{
    try {
        try {
            // Rethrows the exception being handled, to find its type. With none being handled this
            // ends the program, so the function may be called only from a catch block.
            throw;
        } catch (const CORBA::Exception &failure) {
            qCDebug(lcCallCenter()) << where << "ignored:" << CorbaFailureText(failure);
        } catch (const std::exception &failure) {
            qCDebug(lcCallCenter()) << where << "ignored:" << failure.what();
        } catch (...) {
            qCDebug(lcCallCenter()) << where << "ignored an unknown failure";
        }
    } catch (...) {
        // Logging itself failed (out of memory): there is nowhere left to report it.
        std::fputs("call centre: a failure could not be logged\n", stderr);
    }
}

QString GetLocalComputerName()
{
    return QSysInfo::machineHostName().left(255);
}
