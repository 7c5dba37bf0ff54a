// Start-up to the login window: the real program started from a fresh copy of its folder until its
// login dialog is mapped, against a bare Qt program (start_floor) that maps a small progress window
// and then a modal dialog the same way. Under Xvfb (its own one when DISPLAY is unset), without a
// window manager unless the display has one, in pairs (floor, program, floor, program...), once on
// the database a fresh folder makes and once on the same database with 100,000 contacts more.
// Prints both medians, their ratio and the shared objects each process had mapped at that moment.
//
//   start_bench [pairs] [program folder]
#include "Connection.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>
#include <QTemporaryDir>

#include <xcb/xcb.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;

using namespace Qt::StringLiterals;
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int kContacts = 100000;
constexpr auto kStartDeadline = std::chrono::seconds(60);

// Thrown on a failure, so that the Xvfb of the run is stopped on the way out.
struct Failure
{
    std::string what;
};

[[noreturn]] void fail(const std::string &what)
{
    throw Failure{what};
}

std::vector<std::string> inheritedEnvironment()
{
    std::vector<std::string> env;
    for (char **var = environ; *var; ++var)
        env.emplace_back(*var);
    return env;
}

// Starts a program with its output discarded; `keepFd` (when not -1) stays open in it as fd 3.
pid_t spawn(const std::vector<std::string> &argv, const std::vector<std::string> &env, const std::string &cwd,
            int keepFd = -1)
{
    std::vector<char *> args, vars;
    for (const std::string &a : argv)
        args.push_back(const_cast<char *>(a.c_str()));
    args.push_back(nullptr);
    for (const std::string &v : env)
        vars.push_back(const_cast<char *>(v.c_str()));
    vars.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The programs' chatter stays out of the figures.
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    if (keepFd >= 0)
        posix_spawn_file_actions_adddup2(&actions, keepFd, 3);
    std::string previous = fs::current_path().string();
    if (!cwd.empty())
        fs::current_path(cwd);
    pid_t pid = 0;
    const int rc = posix_spawn(&pid, argv[0].c_str(), &actions, nullptr, args.data(), vars.data());
    fs::current_path(previous);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0)
        fail("cannot start " + argv[0] + ": " + std::strerror(rc));
    return pid;
}

void stop(pid_t pid, int signal = SIGKILL)
{
    ::kill(pid, signal);
    int status = 0;
    ::waitpid(pid, &status, 0);
}

// An X display for the runs: DISPLAY when set, else an Xvfb of our own on a number it picks.
class Display
{
public:
    Display()
    {
        if (const char *display = std::getenv("DISPLAY"); display && *display) {
            m_name = display;
            return;
        }
        int number[2];
        if (::pipe2(number, O_CLOEXEC) != 0)
            fail("no pipe for Xvfb");
        m_server = spawn({"/usr/bin/Xvfb", "-displayfd", "3", "-screen", "0", "1280x1024x24", "-nolisten",
                          "tcp", "-noreset"},
                         inheritedEnvironment(), {}, number[1]);
        ::close(number[1]);
        std::string digits;
        char c = 0;
        pollfd fd{number[0], POLLIN, 0};
        while (::poll(&fd, 1, 10000) == 1 && ::read(number[0], &c, 1) == 1 && c != '\n')
            digits += c;
        ::close(number[0]);
        if (digits.empty())
            fail("Xvfb did not start");
        m_name = ":" + digits;
    }
    ~Display()
    {
        if (m_server)
            stop(m_server, SIGTERM); // it removes its lock and socket
    }
    Display(const Display &) = delete;
    Display &operator=(const Display &) = delete;
    const std::string &name() const { return m_name; }

private:
    std::string m_name;
    pid_t m_server = 0;
};

// Waits for a dialog of a given process to be mapped: every new top-level window is watched, so the
// map is seen whether or not a window manager reparents it.
class MapWatcher
{
public:
    explicit MapWatcher(const std::string &display)
    {
        m_c = xcb_connect(display.c_str(), nullptr);
        if (xcb_connection_has_error(m_c))
            fail("cannot connect to " + display);
        m_root = xcb_setup_roots_iterator(xcb_get_setup(m_c)).data->root;
        const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
        xcb_change_window_attributes(m_c, m_root, XCB_CW_EVENT_MASK, &mask);
        m_pidAtom = atom("_NET_WM_PID");
        m_typeAtom = atom("_NET_WM_WINDOW_TYPE");
        m_dialogAtom = atom("_NET_WM_WINDOW_TYPE_DIALOG");
        xcb_flush(m_c);
    }
    ~MapWatcher() { xcb_disconnect(m_c); }
    MapWatcher(const MapWatcher &) = delete;
    MapWatcher &operator=(const MapWatcher &) = delete;

    // The moment the process's first dialog was mapped, or nothing when it ended or took too long.
    std::optional<Clock::time_point> waitForDialog(pid_t pid)
    {
        const auto deadline = Clock::now() + kStartDeadline;
        while (Clock::now() < deadline) {
            while (xcb_generic_event_t *event = xcb_poll_for_event(m_c)) {
                const bool found = handle(event, pid);
                std::free(event);
                if (found)
                    return Clock::now();
            }
            if (xcb_connection_has_error(m_c))
                fail("lost the X display");
            int status = 0;
            if (::waitpid(pid, &status, WNOHANG) == pid)
                return std::nullopt;
            pollfd fd{xcb_get_file_descriptor(m_c), POLLIN, 0};
            ::poll(&fd, 1, 20);
        }
        return std::nullopt;
    }

private:
    xcb_atom_t atom(const char *name)
    {
        xcb_intern_atom_reply_t *reply =
            xcb_intern_atom_reply(m_c, xcb_intern_atom(m_c, 0, uint16_t(std::strlen(name)), name), nullptr);
        const xcb_atom_t a = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
        std::free(reply);
        return a;
    }

    std::vector<uint32_t> property(xcb_window_t window, xcb_atom_t name, xcb_atom_t type)
    {
        std::vector<uint32_t> values;
        xcb_get_property_reply_t *reply =
            xcb_get_property_reply(m_c, xcb_get_property(m_c, 0, window, name, type, 0, 32), nullptr);
        if (reply && reply->format == 32) {
            const auto *data = static_cast<const uint32_t *>(xcb_get_property_value(reply));
            values.assign(data, data + xcb_get_property_value_length(reply) / 4);
        }
        std::free(reply);
        return values;
    }

    bool isDialogOf(xcb_window_t window, pid_t pid)
    {
        const std::vector<uint32_t> owner = property(window, m_pidAtom, XCB_ATOM_CARDINAL);
        if (owner.empty() || owner.front() != uint32_t(pid))
            return false;
        const std::vector<uint32_t> types = property(window, m_typeAtom, XCB_ATOM_ATOM);
        return std::find(types.begin(), types.end(), m_dialogAtom) != types.end();
    }

    bool handle(xcb_generic_event_t *event, pid_t pid)
    {
        switch (event->response_type & 0x7f) {
        case XCB_CREATE_NOTIFY: {
            const xcb_window_t window = reinterpret_cast<xcb_create_notify_event_t *>(event)->window;
            const uint32_t mask = XCB_EVENT_MASK_STRUCTURE_NOTIFY;
            xcb_change_window_attributes(m_c, window, XCB_CW_EVENT_MASK, &mask);
            // It may have been mapped before it was watched.
            xcb_get_window_attributes_reply_t *attributes =
                xcb_get_window_attributes_reply(m_c, xcb_get_window_attributes(m_c, window), nullptr);
            const bool mapped = attributes && attributes->map_state != XCB_MAP_STATE_UNMAPPED;
            std::free(attributes);
            return mapped && isDialogOf(window, pid);
        }
        case XCB_MAP_NOTIFY:
            return isDialogOf(reinterpret_cast<xcb_map_notify_event_t *>(event)->window, pid);
        default:
            return false;
        }
    }

    xcb_connection_t *m_c = nullptr;
    xcb_window_t m_root = 0;
    xcb_atom_t m_pidAtom = 0, m_typeAtom = 0, m_dialogAtom = 0;
};

// The shared objects a process has mapped.
int sharedObjects(pid_t pid)
{
    std::ifstream maps("/proc/" + std::to_string(pid) + "/maps");
    std::set<std::string> files;
    for (std::string line; std::getline(maps, line);) {
        const std::size_t slash = line.find('/');
        if (slash == std::string::npos)
            continue;
        const std::string path = line.substr(slash);
        if (path.find(".so") != std::string::npos)
            files.insert(path);
    }
    return int(files.size());
}

struct Run
{
    double ms = 0;
    int objects = 0;
};

class Bench
{
public:
    Bench(const std::string &display, fs::path programFolder, fs::path floor)
        : m_programFolder(std::move(programFolder)), m_floor(std::move(floor)), m_watcher(display)
    {
        const fs::path home = fs::path(m_scratch.path().toStdString()) / "home";
        for (const char *sub : {"", "/.config", "/.cache", "/runtime"})
            fs::create_directories(home.string() + sub);
        fs::permissions(home / "runtime", fs::perms::owner_all);
        for (const std::string &v : inheritedEnvironment()) {
            static const char *const replaced[] = {
                "DISPLAY=",         "HOME=",           "XDG_CONFIG_HOME=", "XDG_CACHE_HOME=",
                "XDG_RUNTIME_DIR=", "QT_QPA_PLATFORM="};
            if (std::none_of(std::begin(replaced), std::end(replaced),
                             [&](const char *p) { return v.starts_with(p); }))
                m_env.push_back(v);
        }
        m_env.push_back("DISPLAY=" + display);
        m_env.push_back("HOME=" + home.string());
        m_env.push_back("XDG_CONFIG_HOME=" + (home / ".config").string());
        m_env.push_back("XDG_CACHE_HOME=" + (home / ".cache").string());
        m_env.push_back("XDG_RUNTIME_DIR=" + (home / "runtime").string());
        m_env.push_back("QT_QPA_PLATFORM=xcb");
    }

    fs::path scratch() const { return fs::path(m_scratch.path().toStdString()); }

    // A fresh copy of the program folder: its files, the settings a new installation gets and the
    // database given (none: the program makes it).
    fs::path freshFolder(const fs::path &database)
    {
        const fs::path folder = scratch() / ("program" + std::to_string(++m_folders));
        fs::create_directories(folder);
        for (const fs::directory_entry &entry : fs::directory_iterator(m_programFolder)) {
            const std::string name = entry.path().filename().string();
            if (!entry.is_regular_file() || name.ends_with(".db") || name == "Settings.ini")
                continue;
            fs::copy_file(entry.path(), folder / name);
        }
        fs::copy_file(MORVANE_DEFAULT_SETTINGS, folder / "Settings.ini");
        if (!database.empty())
            fs::copy_file(database, folder / "MorvaneCRM.db");
        return folder;
    }

    Run start(const fs::path &program, const fs::path &cwd)
    {
        const auto begin = Clock::now();
        const pid_t pid = spawn({program.string()}, m_env, cwd.string());
        const std::optional<Clock::time_point> mapped = m_watcher.waitForDialog(pid);
        Run run;
        if (mapped) {
            run.ms = std::chrono::duration<double, std::milli>(*mapped - begin).count();
            run.objects = sharedObjects(pid);
        }
        stop(pid);
        if (!mapped)
            fail(program.string() + " did not reach its dialog");
        return run;
    }

    Run startProgram(const fs::path &database)
    {
        const fs::path folder = freshFolder(database);
        const Run run = start(folder / "MorvaneCRM", folder);
        fs::remove_all(folder);
        return run;
    }

    Run startFloor() { return start(m_floor, scratch()); }

private:
    QTemporaryDir m_scratch;
    fs::path m_programFolder, m_floor;
    MapWatcher m_watcher;
    std::vector<std::string> m_env;
    int m_folders = 0;
};

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    const std::size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// The database a fresh folder gets, made by the program itself at its first start.
fs::path programDatabase(Bench &bench)
{
    const fs::path folder = bench.freshFolder({});
    bench.start(folder / "MorvaneCRM", folder);
    const fs::path database = bench.scratch() / "empty.db";
    fs::copy_file(folder / "MorvaneCRM.db", database);
    fs::remove_all(folder);
    return database;
}

fs::path withContacts(const fs::path &empty, const fs::path &target)
{
    fs::copy_file(empty, target);
    morvane::db::Connection db(u"Provider=SQLite;Data Source="_s + QString::fromStdString(target.string()));
    morvane::db::Transaction t(db);
    db.execScript(uR"(
WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < %1)
INSERT INTO xr_Contact (Name, Dear, Sex, Phone1, EMailAddress1, IsWorker, IsAdmin, CreateDate)
  SELECT 'Иванов Иван ' || i, 'Иван', 'Male', '+7 495 123-' || (10000 + i),
         'ivanov' || i || '@example.com', 0, 0, '2005-03-05 09:00:00' FROM n;
)"_s.arg(kContacts));
    t.commit();
    return target;
}

void measure(Bench &bench, const char *caption, const fs::path &database, int pairs)
{
    // One pair to warm the caches, not counted.
    bench.startFloor();
    bench.startProgram(database);
    std::vector<double> floor, program;
    Run lastFloor, lastProgram;
    for (int i = 0; i < pairs; ++i) {
        lastFloor = bench.startFloor();
        floor.push_back(lastFloor.ms);
        lastProgram = bench.startProgram(database);
        program.push_back(lastProgram.ms);
    }
    const double f = median(floor), p = median(program);
    std::printf("%-28s floor %7.1f ms   program %7.1f ms   ratio %.2f   shared objects %d / %d\n", caption, f,
                p, p / f, lastFloor.objects, lastProgram.objects);
    std::fflush(stdout);
}

} // namespace

int main(int argc, char **argv)
try {
    const int pairs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 12;
    const fs::path programFolder = fs::absolute(argc > 2 ? fs::path(argv[2]) : fs::path(MORVANE_BIN_DIR));
    const fs::path floor = fs::absolute(fs::path(argv[0])).parent_path() / "start_floor";
    if (!fs::exists(programFolder / "MorvaneCRM") || !fs::exists(floor))
        fail("needs " + (programFolder / "MorvaneCRM").string() + " and " + floor.string());

    const Display display;
    Bench bench(display.name(), programFolder, floor);
    std::printf("start-up to the login window, median of %d pairs, display %s\n", pairs,
                display.name().c_str());
    const fs::path empty = programDatabase(bench);
    measure(bench, "new database", empty, pairs);
    measure(bench, "100,000 contacts", withContacts(empty, bench.scratch() / "contacts.db"), pairs);
    return 0;
} catch (const Failure &f) {
    std::fprintf(stderr, "start_bench: %s\n", f.what.c_str());
    return 1;
}
