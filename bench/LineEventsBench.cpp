// From a ring on a simulated line device to the IncomingCall notice at the line's listener in this
// process, over IIOP on loopback, paired round by round with its floor: the same ring, through the
// same control socket and simulated device, in a bare omniORB process that makes the same two-way
// calls to the listener (as many notices as the server made for the ring) with nothing of the
// server behind the device. The server has its call-log database, so each ring also writes its
// IncomingCall row.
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

// Calls come in on the ORB's own threads while the main thread sleeps in one of the two waits, so
// one mutex guards the whole map and one condition variable wakes both waits. Calls are kept apart
// by number, which lets a late notice of an old call arrive without disturbing the wait for a new
// one.
class CountingListener : public TLineEvents_serv
{
public:
    // The notice count stops with the announcement, that notice included. NewCall, IncomingCall,
    // CallFinished gives 2, and that is the number the bare line is later told to make.
    struct Call
    {
        int notices = 0;
        std::optional<Clock::time_point> first, announced, finished;
    };

    void DoCallEvent(CallEventType event, CORBA::Long call) override
    {
        // The time is taken before the lock, so that waiting for the mutex does not count as
        // delivery time.
        const auto now = Clock::now();
        std::lock_guard guard(m_lock);
        // The entry is made on first use, because a notice can arrive before the main thread has
        // read the call's number from the control reply.
        Call &c = m_calls[call];
        if (!c.first)
            c.first = now;
        // This test has to stand before the one that sets the announcement time, or the
        // IncomingCall notice itself would not be counted.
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
        // The condition is tested before sleeping, so an announcement that came before this wait
        // is not missed. Asking for a number not yet seen makes an empty entry, which a later
        // notice fills.
        if (!m_changed.wait_for(lock, std::chrono::seconds(5),
                                [&] { return m_calls[call].announced.has_value(); }))
            return std::nullopt;
        // A copy taken under the lock: the caller can read it while further notices of the same
        // call change the entry.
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

// The values are taken by copy, so sorting leaves the caller's rounds in order. There must be at
// least one. With an even count the upper of the two middle values is returned: for 200 rounds,
// index 100, the 101st smallest.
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
        // The inner block makes the connection object go before removeDatabase is called. Qt wants
        // no object or query still using a connection when its name is removed.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("calllog"));
        db.setDatabaseName(file);
        made = db.open();
        // Each semicolon ends a statement here, so the script must not have one inside a string, a
        // comment or a trigger body.
        for (const QString &statement : QString::fromUtf8(script.readAll()).split(u';', Qt::SkipEmptyParts)) {
            // The pattern keeps the lines that do not begin with two dashes. A piece made of a
            // comment line and a CREATE TABLE line becomes the CREATE TABLE alone, and a piece
            // with nothing else in it becomes empty and is passed over.
            const QString sql = statement.split(u'\n')
                                    .filter(QRegularExpression(QStringLiteral("^(?!--)")))
                                    .join(u'\n')
                                    .trimmed();
            // After one failure the flag stays false and the remaining statements are not run.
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
    // The process number keeps two runs at the same time apart, and the differing prefixes keep
    // the two servers of one run apart.
    const QString controlName = QStringLiteral("lb-%1").arg(QCoreApplication::applicationPid());
    const QString floorControl = QStringLiteral("lbf-%1").arg(QCoreApplication::applicationPid());
    // The ORB is declared outside the block below, so that the object references and both child
    // processes are gone before it is shut down.
    morvane::testbed::TestOrb orb;
    {
        morvane::testbed::ChildServer server(QStringLiteral(LINES_SERVER), {folder.path(), controlName});
        morvane::testbed::ChildServer bare(QStringLiteral(FLOOR_SERVER), {floorControl});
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
        // The server is pointed at the file made above before the first ring, since the row count
        // checked later includes the warm-up rings.
        callLog->SetConnectionString(
            (QStringLiteral("Provider=SQLite;Data Source=") + database).toUtf8().constData());
        CORBA::Object_var linesObject = served("Lines");
        Lines_var lines = Lines::_narrow(linesObject);
        ContainerItem_var item = lines->GetItemByID(0);
        Line_var line = Line::_narrow(item);
        CORBA::Object_var floorObject = orb.resolve(bare.corbaloc("Floor"));
        Line_var floorLine = Line::_narrow(floorObject);

        // The reference that new gives is held by this function until the _remove_ref near the
        // end.
        auto *listener = new CountingListener;
        CORBA::Object_var activated = orb.activate(listener);
        LineEvents_var reference = listener->This();
        line->SetLineEventsListener(reference);
        // The two devices number their calls alike: each line has a listener of its own.
        auto *floorListener = new CountingListener;
        CORBA::Object_var floorActivated = orb.activate(floorListener);
        LineEvents_var floorReference = floorListener->This();
        floorLine->SetLineEventsListener(floorReference);

        // A ring on the server until its IncomingCall notice; after the hang-up, the call's two rows
        // are waited for, so that no write of one measurement falls into the next.
        struct Ring
        {
            double total = 0, reply = 0, first = 0;
            int notices = 0;
        };
        int rows = 0;
        int rings = 0;
        // One measured ring. The times are fixed by the time the notice has come; the hang-up and
        // the wait for rows come afterwards and are in none of the figures.
        const auto ring = [&]() -> std::optional<Ring> {
            QStringList reply;
            QString error;
            const auto start = Clock::now();
            if (!morvane::telephony::sendControlCommand(controlName, QStringLiteral("ring 0 4951234567"),
                                                        &reply, &error) ||
                reply.isEmpty()) {
                std::fprintf(stderr, "ring: %s\n", qPrintable(error));
                return std::nullopt;
            }
            const auto replied = Clock::now();
            // Everything after the first space is read as the number: a first line of one word and
            // 17 gives call 17, while further words would make the conversion give 0.
            const CORBA::Long call = reply.first().section(u' ', 1).toInt();
            const auto rung = listener->waitAnnounced(call);
            if (!rung) {
                std::fprintf(stderr, "no IncomingCall for call %d\n", int(call));
                return std::nullopt;
            }
            reply.clear();
            morvane::telephony::sendControlCommand(controlName, QStringLiteral("hangup %1").arg(call), &reply,
                                                   &error);
            listener->waitFinished(call);
            rings += 1;
            // The count runs over the whole bench, as the table began empty: after the third ring
            // the loop waits for 6 rows. Running out of time is not an error here, because the
            // total is checked after the last round.
            for (const auto deadline = Clock::now() + std::chrono::seconds(5);
                 rows < 2 * rings && Clock::now() < deadline;) {
                // An inout string must be CORBA-allocated, since the call may free it and put
                // another in its place.
                CORBA::String_var count = CORBA::string_dup("");
                callLog->GetFieldValue("SELECT COUNT(*) AS Rows FROM xr_CallCenterLog", "Rows",
                                       count.inout());
                rows = QString::fromUtf8(count.in()).toInt();
            }
            return Ring{micros(*rung->announced - start), micros(replied - start),
                        micros(*rung->first - start), rung->notices};
        };
        // The same ring to the bare line, which makes that many notices.
        const auto bareRing = [&]() -> std::optional<double> {
            QStringList reply;
            QString error;
            const auto start = Clock::now();
            if (!morvane::telephony::sendControlCommand(floorControl, QStringLiteral("ring 0 4951234567"),
                                                        &reply, &error) ||
                reply.isEmpty()) {
                std::fprintf(stderr, "floor ring: %s\n", qPrintable(error));
                return std::nullopt;
            }
            const auto rung = floorListener->waitAnnounced(reply.first().section(u' ', 1).toInt());
            if (!rung) {
                std::fputs("the bare line did not call back\n", stderr);
                return std::nullopt;
            }
            // No hang-up is needed on this side: the floor server takes a ring from the offering
            // of a call and ignores its other states.
            return micros(*rung->announced - start);
        };

        std::vector<double> ringing, floor, ratios, toReply, toFirst;
        int notices = 0;
        for (int i = 0; i < warmUp + rounds; ++i) {
            // Each goes first in every other round.
            std::optional<Ring> rung;
            std::optional<double> bare;
            if (i % 2 == 0)
                rung = ring();
            // In even rounds the server's ring is already in, and its count is passed on before
            // the bare line rings. If the first ring made 3 notices, Answer(3) is sent once and
            // not again while the count stays 3. In odd rounds nothing has been rung yet, so the
            // bare line uses the count from before.
            if (rung && rung->notices != notices)
                floorLine->Answer(notices = rung->notices);
            if (notices > 0)
                bare = bareRing();
            if (i % 2 != 0)
                rung = ring();
            if (!rung || !bare)
                return 1;
            // This can differ only in an odd round, where the bare line rang first with the
            // earlier count; the pair would then compare unequal work.
            if (rung->notices != notices) {
                std::fputs("the server's notices per ring changed\n", stderr);
                return 1;
            }
            if (i < warmUp)
                continue;
            ringing.push_back(rung->total);
            toReply.push_back(rung->reply);
            toFirst.push_back(rung->first);
            floor.push_back(*bare);
            // Dividing within the round lets a slow spell of the machine that hits both rings
            // largely cancel out.
            ratios.push_back(ringing.back() / floor.back());
        }
        // Warm-up rings write rows too: 220 rings must leave exactly 440.
        if (rows != 2 * rings) {
            std::fprintf(stderr, "the call log holds %d rows, not %d\n", rows, 2 * rings);
            return 1;
        }
        // Both lines drop their listener before the servants are released, so that neither server
        // keeps a reference to an object about to go.
        line->SetLineEventsListener(LineEvents::_nil());
        floorLine->SetLineEventsListener(LineEvents::_nil());
        listener->_remove_ref();
        floorListener->_remove_ref();
        std::printf(
            "ring to IncomingCall notice: %.1f us (median of %d; control reply at %.1f us, first notice at "
            "%.1f us)\n",
            median(ringing), rounds, median(toReply), median(toFirst));
        std::printf("floor, the same ring to a bare line's %d notices: %.1f us\n", notices, median(floor));
        std::printf("ratio: %.2fx (median of the paired rounds; %.2fx of the medians)\n", median(ratios),
                    median(ringing) / median(floor));
    }
    orb.shutdown();
    return 0;
}
