/*
 * Runs a program on a private X display and lets a test look at it and act on it. The display has
 * to be started first, since its name goes into the program's environment, and it must outlive the
 * program, which keeps a reference to it. Mouse and keyboard input goes out through short xdotool
 * runs, while the view of the windows comes back as JSON over a local socket. Each answer is a
 * snapshot: nodes hold copies of its JSON, and a stored path finds the same node again in a later
 * one. Failures come back as false, an empty object or an invalid node, so callers can poll.
 */
#include "ProgramSession.h"
#include "TestSupport.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QLocalSocket>
#include <QProcessEnvironment>
#include <QStandardPaths>

using namespace Qt::StringLiterals;

namespace morvane::test {

// A scale of 2.5 gives 150000 ms. An unset variable, text that is no number, zero or a negative
// value gives the plain 60000.
int stepTimeoutMs()
{
    bool ok = false;
    const double scale = qEnvironmentVariable("MORVANE_PROGRAM_TIMEOUT_SCALE").toDouble(&ok);
    return int(60000 * (ok && scale > 0 ? scale : 1.0));
}

bool pollUntil(const std::function<bool()> &done, int timeoutMs)
{
    // Each look may ask the program over its socket: not more often than ten times a second.
    return morvane::test::waitFor(done, timeoutMs, 100);
}

namespace {

// Blocks for up to about ten seconds: five for a polite end, five more after the kill.
void stop(QProcess &process)
{
    if (process.state() == QProcess::NotRunning)
        return;
    process.terminate();
    if (!process.waitForFinished(5000)) {
        process.kill();
        process.waitForFinished(5000);
    }
}

// Starts from the test's own environment, so PATH and the like still work, then points every
// folder the child may write to by convention below `home`.
QProcessEnvironment privateEnvironment(const QString &home, const QString &display)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(u"HOME"_s, home);
    env.insert(u"XDG_CONFIG_HOME"_s, home + u"/.config"_s);
    env.insert(u"XDG_CACHE_HOME"_s, home + u"/.cache"_s);
    env.insert(u"XDG_DATA_HOME"_s, home + u"/.local/share"_s);
    env.insert(u"XDG_RUNTIME_DIR"_s, home + u"/run"_s);
    env.insert(u"TMPDIR"_s, home + u"/tmp"_s);
    env.insert(u"DISPLAY"_s, display);
    // With this left in, a toolkit could open its windows on the developer's Wayland session
    // instead of `display`.
    env.remove(u"WAYLAND_DISPLAY"_s);
    env.remove(u"DBUS_SESSION_BUS_ADDRESS"_s);
    return env;
}

bool makeHome(const QString &home)
{
    for (const QString &sub : {u"/.config"_s, u"/.cache"_s, u"/.local/share"_s, u"/tmp"_s, u"/run"_s})
        if (!QDir().mkpath(home + sub))
            return false;
    // The runtime folder is expected to belong to its user alone, and mkpath leaves the mode to
    // the umask.
    return QFile::setPermissions(home + u"/run"_s, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

} // namespace

XDisplay::~XDisplay()
{
    // The window manager is a client of the server, so it goes first and can still end in an
    // orderly way.
    stop(m_manager);
    stop(m_server);
}

bool XDisplay::start(const QString &home, QString *error)
{
    m_home = home;
    if (!makeHome(home)) {
        *error = u"cannot make the home folder "_s + home;
        return false;
    }
    // Looked up before anything starts, so a missing tool is named at once and not met later as a
    // timeout.
    for (const char *tool : {"Xvfb", "openbox", "xdotool"})
        if (QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty()) {
            *error = QString::fromLatin1(tool) + u" is not installed (scripts/install-deps installs it)"_s;
            return false;
        }
    // Xvfb picks a free display and names it on its output once it accepts clients.
    m_server.setProgram(u"Xvfb"_s);
    // Descriptor 1 is the output pipe read below. Error output goes to a file, so log lines cannot
    // mix with the number.
    m_server.setArguments(
        {u"-displayfd"_s, u"1"_s, u"-screen"_s, u"0"_s, u"1280x1024x24"_s, u"-nolisten"_s, u"tcp"_s});
    m_server.setStandardErrorFile(home + u"/xvfb.log"_s);
    m_server.start();
    QByteArray number;
    const bool named = pollUntil(
        [&] {
            m_server.waitForReadyRead(100);
            number += m_server.readAllStandardOutput();
            // The line end matters: a read may bring just the "1" of "12\n". A server that has
            // died also ends the wait, which is why the number is checked again afterwards.
            return number.contains('\n') || m_server.state() == QProcess::NotRunning;
        },
        20000);
    if (!named || !number.contains('\n')) {
        *error = u"Xvfb did not start; see "_s + home + u"/xvfb.log"_s;
        return false;
    }
    m_name = u":"_s + QString::fromLatin1(number.trimmed());

    // openbox runs its start-up command once it manages the screen.
    const QString ready = home + u"/wm-ready"_s;
    m_manager.setProgram(u"openbox"_s);
    m_manager.setArguments({u"--startup"_s, u"touch "_s + ready});
    m_manager.setProcessEnvironment(privateEnvironment(home, m_name));
    m_manager.setProcessChannelMode(QProcess::MergedChannels);
    m_manager.setStandardOutputFile(home + u"/openbox.log"_s);
    m_manager.start();
    // The poll also ends when openbox exits, so the file is what tells success from an early
    // death.
    if (!pollUntil([&] { return QFile::exists(ready) || m_manager.state() == QProcess::NotRunning; },
                   20000) ||
        !QFile::exists(ready)) {
        *error = u"openbox did not start; see "_s + home + u"/openbox.log"_s;
        return false;
    }
    return true;
}

// `out` is filled even when the tool exits with an error, but stays untouched when it does not
// finish in time.
bool XDisplay::xdotool(const QStringList &args, QByteArray *out) const
{
    QProcess tool;
    tool.setProcessEnvironment(privateEnvironment(m_home, m_name));
    tool.start(u"xdotool"_s, args);
    if (!tool.waitForFinished(20000)) {
        tool.kill();
        tool.waitForFinished();
        return false;
    }
    if (out)
        *out = tool.readAllStandardOutput();
    return tool.exitStatus() == QProcess::NormalExit && tool.exitCode() == 0;
}

// `at` is in screen coordinates. --sync holds the click back until the pointer has moved.
bool XDisplay::click(QPoint at) const
{
    return xdotool(
        {u"mousemove"_s, u"--sync"_s, QString::number(at.x()), QString::number(at.y()), u"click"_s, u"1"_s});
}

bool XDisplay::key(const QString &keys) const
{
    return xdotool({u"key"_s, u"--clearmodifiers"_s, keys});
}

bool XDisplay::activate(const QString &windowId) const
{
    return xdotool({u"windowactivate"_s, u"--sync"_s, windowId});
}

bool XDisplay::minimize(const QString &windowId) const
{
    return xdotool({u"windowminimize"_s, u"--sync"_s, windowId});
}

// The result of the search is not looked at: an empty list can mean no window or a failed call.
QStringList XDisplay::viewableWindows(qint64 pid) const
{
    QByteArray out;
    xdotool({u"search"_s, u"--onlyvisible"_s, u"--pid"_s, QString::number(pid)}, &out);
    return QString::fromLatin1(out).split(u'\n', Qt::SkipEmptyParts);
}

// A missing array reads as four zeros, hence an empty rectangle at the origin.
QRect TNode::rect() const
{
    const QJsonArray r = json.value(u"r").toArray();
    return QRect(r.at(0).toInt(), r.at(1).toInt(), r.at(2).toInt(), r.at(3).toInt());
}

QRect TNode::contentsRect() const
{
    const QJsonArray r = json.value(u"cr").toArray();
    return r.isEmpty() ? rect() : QRect(r.at(0).toInt(), r.at(1).toInt(), r.at(2).toInt(), r.at(3).toInt());
}

// The number counts earlier siblings with the same class and name, so two unnamed QPushButton
// children become "QPushButton/#0" and "QPushButton/#1". A new sibling of another class or name
// leaves these steps unchanged.
QList<TNode> TNode::children() const
{
    QList<TNode> list;
    QHash<QString, int> seen;
    for (const QJsonValue &value : json.value(u"k").toArray()) {
        const QJsonObject child = value.toObject();
        const QString step = child.value(u"c").toString() + u'/' + child.value(u"n").toString();
        list.append({child, path + QStringList{step + u'#' + QString::number(seen[step]++)}, windowId});
    }
    return list;
}

QString TNode::describe() const
{
    return path.join(u" > "_s);
}

// The root has an empty path: steps begin with its children, and find() with no steps returns the
// root itself.
TNode TWindow::root() const
{
    return {json.value(u"tree").toObject(), {}, id()};
}

QList<TWindow> TProgramState::windows() const
{
    QList<TWindow> list;
    for (const QJsonValue &value : m_json.value(u"windows").toArray())
        list.append({value.toObject()});
    return list;
}

std::optional<TWindow> TProgramState::window(const QString &idOrClass) const
{
    for (const TWindow &w : windows())
        if (w.id() == idOrClass || w.cls() == idOrClass)
            return w;
    return std::nullopt;
}

// Follows the steps one level at a time; a window or step that is gone gives an invalid node.
// Passing the class as `window` keeps a path usable after the window's id has changed.
TNode TProgramState::find(const QString &window, const QStringList &path) const
{
    const std::optional<TWindow> w = this->window(window);
    if (!w)
        return {};
    TNode node = w->root();
    for (const QString &step : path) {
        const QList<TNode> children = node.children();
        const auto it = std::find_if(children.cbegin(), children.cend(),
                                     [&](const TNode &child) { return child.path.last() == step; });
        if (it == children.cend())
            return {};
        node = *it;
    }
    return node;
}

QString TProgramState::summary() const
{
    QStringList lines;
    for (const TWindow &w : windows())
        lines << u"%1 %2 \"%3\" exposed=%4 paints=%5"_s.arg(w.id(), w.cls(), w.title())
                     .arg(w.exposed())
                     .arg(w.paints());
    return lines.isEmpty() ? u"(no windows)"_s : lines.join(u'\n');
}

QList<TNode> findAll(const TNode &from, const std::function<bool(const TNode &)> &match)
{
    QList<TNode> found;
    if (match(from))
        found << from;
    for (const TNode &child : from.children())
        found << findAll(child, match);
    return found;
}

// Unlike findAll(), stops at the first match, and a parent is tested before its children.
TNode findFirst(const TNode &from, const std::function<bool(const TNode &)> &match)
{
    if (match(from))
        return from;
    for (const TNode &child : from.children())
        if (TNode found = findFirst(child, match); found.valid())
            return found;
    return {};
}

TNode focusedNode(const TNode &from)
{
    return findFirst(from, [](const TNode &n) { return n.json.value(u"f").toBool(); });
}

TProgram::TProgram(const XDisplay &display, QString home, QString folder, const QString &probeName)
    : m_display(display), m_home(std::move(home)), m_folder(std::move(folder)),
      m_socket(m_home + u'/' + probeName + u".socket"_s), m_log(m_home + u'/' + probeName + u".log"_s)
{}

TProgram::~TProgram()
{
    stop(m_process);
}

bool TProgram::makeFolder(const QString &source, const QString &settings, const QString &folder,
                          QString *error)
{
    if (!QDir().mkpath(folder)) {
        *error = u"cannot make "_s + folder;
        return false;
    }
    const QDir from(source);
    for (const QFileInfo &file : from.entryInfoList(QDir::Files)) {
        // What a run left there is not part of the installation.
        if (file.fileName().startsWith(u"MorvaneCRM.db"_s) || file.fileName() == u"Settings.ini"_s)
            continue;
        // QFile::copy does not overwrite, so `folder` must not already hold these files.
        // Subfolders of the source are not copied.
        if (!QFile::copy(file.absoluteFilePath(), folder + u'/' + file.fileName())) {
            *error = u"cannot copy "_s + file.absoluteFilePath();
            return false;
        }
    }
    if (!QFile::copy(settings, folder + u"/Settings.ini"_s)) {
        *error = u"cannot copy "_s + settings;
        return false;
    }
    return true;
}

bool TProgram::start(QString *error)
{
    if (!makeHome(m_home)) {
        *error = u"cannot make the home folder "_s + m_home;
        return false;
    }
    QProcessEnvironment env = privateEnvironment(m_home, m_display.name());
    env.insert(u"QT_QPA_PLATFORM"_s, u"xcb"_s);
    env.insert(u"QT_PLUGIN_PATH"_s, QStringLiteral(MORVANE_PROBE_DIR));
    // Qt loads the generic plug-ins named here while the application object is set up, so the
    // probe gets in without the program asking for it.
    env.insert(u"QT_QPA_GENERIC_PLUGINS"_s, u"morvaneprobe"_s);
    env.insert(u"MORVANE_PROBE_SOCKET"_s, m_socket);
    env.insert(u"MORVANE_PROBE_PROGRAM"_s, u"MorvaneCRM"_s);
    m_process.setProcessEnvironment(env);
    m_process.setWorkingDirectory(m_folder);
    // A file, not a pipe: nobody reads a pipe while the test waits, and a full one would stop it.
    m_process.setProcessChannelMode(QProcess::MergedChannels);
    m_process.setStandardOutputFile(m_log);
    m_process.start(m_folder + u"/MorvaneCRM"_s, {});
    // Success means the process runs, not that it has a window or that the probe answers; poll
    // state() for that.
    if (!m_process.waitForStarted(20000)) {
        *error = u"the program did not start: "_s + m_process.errorString();
        return false;
    }
    return true;
}

bool TProgram::running()
{
    // state() alone can be out of date, as QProcess learns of an exit while waiting or handling
    // events. The order counts too: waitForFinished() also returns false for a process that is not
    // running, which would read as running here.
    return m_process.state() == QProcess::Running && !m_process.waitForFinished(0);
}

// Opens a new connection for each request; a line end closes both the request and the answer. May
// block for one step's time to connect and another to read.
QJsonObject TProgram::ask(const QByteArray &request)
{
    if (!running())
        return {};
    QLocalSocket socket;
    socket.connectToServer(m_socket);
    if (!socket.waitForConnected(stepTimeoutMs()))
        return {};
    socket.write(request + '\n');
    socket.flush();
    QByteArray answer;
    for (QDeadlineTimer deadline(stepTimeoutMs()); !answer.endsWith('\n') && !deadline.hasExpired();) {
        // A quiet 200 ms slice is no failure while the connection stands. Once it is closed,
        // nothing more can come.
        if (!socket.waitForReadyRead(200) && socket.state() != QLocalSocket::ConnectedState)
            break;
        answer += socket.readAll();
    }
    // An answer cut short does not parse and becomes an empty object, which callers see as an
    // invalid state.
    return QJsonDocument::fromJson(answer).object();
}

TProgramState TProgram::state()
{
    return TProgramState(ask("state"));
}

// An empty answer has no "colours" value, and toInt() turns that into the 0 for failure.
int TProgram::screenColours(const QString &windowId)
{
    return ask("grab " + windowId.toLatin1()).value(u"colours").toInt();
}

// Can be called while the program still runs, as the output goes to a file. A log that cannot be
// opened reads as empty.
QString TProgram::output()
{
    QFile log(m_log);
    return log.open(QIODevice::ReadOnly) ? QString::fromLocal8Bit(log.readAll()) : QString();
}

} // namespace morvane::test
