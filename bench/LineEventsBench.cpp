// From a ring on a simulated line device to the IncomingCall notice at the line's listener in this
// process, over IIOP on loopback, paired round by round with its floor: the same two-way calls
// made by a bare line of another omniORB process with nothing behind it (one call that triggers
// it, answered at once, then as many notices to the listener as the server made for the ring).
// The server has its call-log database, so each ring also writes its IncomingCall row.
#include "CallCenterListeners.h"
#include "ChildServer.h"
#include "ControlSocket.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <map>
#include <mutex>
#include <optional>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

class CountingListener : public TLineEvents_serv
{
public:
    struct Call
    {
        int notices = 0;
        std::optional<Clock::time_point> first, announced, finished;
    };

    void DoCallEvent(CallEventType event, CORBA::Long call) override
    {
        const auto now = Clock::now();
        std::lock_guard guard(m_lock);
        Call &c = m_calls[call];
        if (!c.first)
            c.first = now;
        if (!c.announced)
            ++c.notices;
        if (event == IncomingCall && !c.announced)
            c.announced = now;
        if (event == CallFinished)
            c.finished = now;
        m_changed.notify_all();
    }
    // The call once announced; none when IncomingCall did not come in time.
    std::optional<Call> waitAnnounced(CORBA::Long call)
    {
        std::unique_lock lock(m_lock);
        if (!m_changed.wait_for(lock, std::chrono::seconds(5),
                                [&] { return m_calls[call].announced.has_value(); }))
            return std::nullopt;
        return m_calls[call];
    }
    bool waitFinished(CORBA::Long call)
    {
        std::unique_lock lock(m_lock);
        return m_changed.wait_for(lock, std::chrono::seconds(5),
                                  [&] { return m_calls[call].finished.has_value(); });
    }

private:
    std::mutex m_lock;
    std::condition_variable m_changed;
    std::map<CORBA::Long, Call> m_calls;
};

double micros(Clock::duration d)
{
    return std::chrono::duration<double, std::micro>(d).count();
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// The call log's table in a new SQLite file.
bool makeCallLog(const QString &file)
{
    QFile script(QStringLiteral(CALL_LOG_SCHEMA));
    if (!script.open(QIODevice::ReadOnly))
        return false;
    bool made = true;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("calllog"));
        db.setDatabaseName(file);
        made = db.open();
        for (const QString &statement : QString::fromUtf8(script.readAll()).split(u';', Qt::SkipEmptyParts)) {
            const QString sql = statement.split(u'\n')
                                    .filter(QRegularExpression(QStringLiteral("^(?!--)")))
                                    .join(u'\n')
                                    .trimmed();
            if (made && !sql.isEmpty())
                made = QSqlQuery(db).exec(sql);
        }
    }
    QSqlDatabase::removeDatabase(QStringLiteral("calllog"));
    return made;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication application(argc, argv);
    constexpr int warmUp = 20;
    constexpr int rounds = 200;
    QTemporaryDir folder;
    const QString database = QDir(folder.path()).filePath(QStringLiteral("crm.db"));
    if (!makeCallLog(database)) {
        std::fputs("cannot make the call log database\n", stderr);
        return 1;
    }
    const QString controlName = QStringLiteral("lb-%1").arg(QCoreApplication::applicationPid());
    morvane::testbed::TestOrb orb;
    {
        morvane::testbed::ChildServer server(QStringLiteral(LINES_SERVER), {folder.path(), controlName});
        morvane::testbed::ChildServer bare(QStringLiteral(FLOOR_SERVER));
        if (!server.isRunning() || !bare.isRunning()) {
            std::fprintf(stderr, "%s%s\n", qPrintable(server.errorText()), qPrintable(bare.errorText()));
            return 1;
        }
        CORBA::Object_var object = orb.resolve(server.corbaloc("Objects"));
        Container_var directory = Container::_narrow(object);
        const auto served = [&](const char *name) {
            CORBA::String_var text = directory->GetItemReferenceByName(name);
            return orb.orb()->string_to_object(text);
        };
        CORBA::Object_var databaseObject = served("Database");
        Database_var callLog = Database::_narrow(databaseObject);
        callLog->SetConnectionString(
            (QStringLiteral("Provider=SQLite;Data Source=") + database).toUtf8().constData());
        CORBA::Object_var linesObject = served("Lines");
        Lines_var lines = Lines::_narrow(linesObject);
        ContainerItem_var item = lines->GetItemByID(0);
        Line_var line = Line::_narrow(item);
        CORBA::Object_var floorObject = orb.resolve(bare.corbaloc("Floor"));
        Line_var floorLine = Line::_narrow(floorObject);

        auto *listener = new CountingListener;
        CORBA::Object_var activated = orb.activate(listener);
        LineEvents_var reference = listener->This();
        line->SetLineEventsListener(reference);
        floorLine->SetLineEventsListener(reference);

        std::vector<double> ringing, floor, ratios, toReply, toFirst;
        int notices = 0;
        QStringList reply;
        QString error;
        for (int i = 0; i < warmUp + rounds; ++i) {
            const auto start = Clock::now();
            if (!morvane::telephony::sendControlCommand(controlName, QStringLiteral("ring 0 4951234567"),
                                                        &reply, &error) ||
                reply.isEmpty()) {
                std::fprintf(stderr, "ring: %s\n", qPrintable(error));
                return 1;
            }
            const auto replied = Clock::now();
            const CORBA::Long call = reply.first().section(u' ', 1).toInt();
            const auto rung = listener->waitAnnounced(call);
            if (!rung) {
                std::fprintf(stderr, "no IncomingCall for call %d\n", int(call));
                return 1;
            }
            reply.clear();
            morvane::telephony::sendControlCommand(controlName, QStringLiteral("hangup %1").arg(call), &reply,
                                                   &error);
            listener->waitFinished(call);
            reply.clear();

            // The same calls without the server: the trigger names a call of its own (negative, so
            // it is no line's) and the number of notices in its low byte.
            notices = rung->notices;
            const CORBA::Long floorCall = -(i * 256 + notices);
            const auto floorStart = Clock::now();
            floorLine->Answer(floorCall);
            const auto bareCall = listener->waitAnnounced(floorCall);
            if (!bareCall) {
                std::fputs("the bare line did not call back\n", stderr);
                return 1;
            }
            if (i < warmUp)
                continue;
            ringing.push_back(micros(*rung->announced - start));
            toReply.push_back(micros(replied - start));
            toFirst.push_back(micros(*rung->first - start));
            floor.push_back(micros(*bareCall->announced - floorStart));
            ratios.push_back(ringing.back() / floor.back());
        }
        line->SetLineEventsListener(LineEvents::_nil());
        floorLine->SetLineEventsListener(LineEvents::_nil());
        listener->_remove_ref();
        std::printf(
            "ring to IncomingCall notice: %.1f us (median of %d; control reply at %.1f us, first notice at "
            "%.1f us)\n",
            median(ringing), rounds, median(toReply), median(toFirst));
        std::printf("floor, a bare line's trigger and %d notices: %.1f us\n", notices, median(floor));
        std::printf("ratio: %.2fx (median of the paired rounds; %.2fx of the medians)\n", median(ratios),
                    median(ringing) / median(floor));
    }
    orb.shutdown();
    return 0;
}
