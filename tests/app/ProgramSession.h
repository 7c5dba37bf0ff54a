// The real program on a real X display: Xvfb with openbox, the program started from a folder of
// its own as a user would, X input through xdotool, and the probe plug-in's view of its windows.
#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QPoint>
#include <QProcess>
#include <QRect>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

namespace morvane::test {

// How long a step may take: the normal build's minute, stretched for a sanitizer build by
// MORVANE_PROGRAM_TIMEOUT_SCALE.
int stepTimeoutMs();

// Polls `done` until it holds or the step's time is up.
bool pollUntil(const std::function<bool()> &done, int timeoutMs = stepTimeoutMs());

// A display of our own: Xvfb on a free display number, openbox managing it.
class XDisplay
{
public:
    XDisplay() = default;
    ~XDisplay();
    XDisplay(const XDisplay &) = delete;
    XDisplay &operator=(const XDisplay &) = delete;

    // Starts both and waits until the window manager runs; false with `error` set otherwise.
    bool start(const QString &home, QString *error);
    const QString &name() const { return m_name; }

    // X input, as a user's mouse and keyboard give it.
    bool click(QPoint at) const;
    bool key(const QString &keys) const;
    bool activate(const QString &windowId) const;
    bool minimize(const QString &windowId) const;
    // The viewable windows of a process, as X lists them.
    QStringList viewableWindows(qint64 pid) const;

private:
    bool xdotool(const QStringList &args, QByteArray *out = nullptr) const;

    QString m_name;
    QProcess m_server;
    QProcess m_manager;
    QString m_home;
};

// A node of the probe's widget tree with the way to find it again in a later state.
struct TNode
{
    QJsonObject json;
    QStringList path; // "Class/name#n" steps from the window's root
    QString windowId;

    bool valid() const { return !json.isEmpty(); }
    QString cls() const { return json.value(u"c").toString(); }
    QString name() const { return json.value(u"n").toString(); }
    QRect rect() const;
    QRect contentsRect() const;
    QJsonObject props() const { return json.value(u"p").toObject(); }
    bool hidden() const { return json.value(u"hidden").toBool(); }
    QList<TNode> children() const;
    QString describe() const;
};

// A top-level window as the probe sees it.
struct TWindow
{
    QJsonObject json;
    QString id() const { return json.value(u"id").toString(); }
    QString cls() const { return json.value(u"c").toString(); }
    QString title() const { return json.value(u"title").toString(); }
    bool exposed() const { return json.value(u"exposed").toBool(); }
    bool minimized() const { return json.value(u"minimized").toBool(); }
    bool active() const { return json.value(u"active").toBool(); }
    int paints() const { return json.value(u"paints").toInt(); }
    TNode root() const;
};

class TProgramState
{
public:
    TProgramState() = default;
    explicit TProgramState(QJsonObject json) : m_json(std::move(json)) {}
    bool valid() const { return !m_json.isEmpty(); }
    QList<TWindow> windows() const;
    // A window by its X id or, for one the program keeps, its class: a window can get a new id
    // (Qt makes the main window anew when a page with a browser first shows).
    std::optional<TWindow> window(const QString &idOrClass) const;
    QString modalId() const { return m_json.value(u"modal").toString(); }
    TNode find(const QString &window, const QStringList &path) const;
    QString summary() const;

private:
    QJsonObject m_json;
};

// Every node under `from` (itself included) for which `match` holds, depth first.
QList<TNode> findAll(const TNode &from, const std::function<bool(const TNode &)> &match);
TNode findFirst(const TNode &from, const std::function<bool(const TNode &)> &match);
// The focused node under `from`, or an invalid one.
TNode focusedNode(const TNode &from);

// MorvaneCRM started from a fresh copy of a program folder, with a home of its own.
class TProgram
{
public:
    // Programs of one user share `home`; `probeName` tells their probes apart.
    TProgram(const XDisplay &display, QString home, QString folder,
             const QString &probeName = QStringLiteral("probe"));
    ~TProgram();
    TProgram(const TProgram &) = delete;
    TProgram &operator=(const TProgram &) = delete;

    // Copies what the build put into `source` (not its database, logs or settings) and the
    // settings a fresh installation gets.
    static bool makeFolder(const QString &source, const QString &settings, const QString &folder,
                           QString *error);

    bool start(QString *error);
    QProcess &process() { return m_process; }
    // Also takes note of an end that happened while nobody looked.
    bool running();
    // The probe's answer; an invalid state while it cannot be reached.
    TProgramState state();
    // Distinct colours of the window as the screen shows it; 0 when it cannot be read.
    int screenColours(const QString &windowId);
    // What the program wrote so far, for failure messages.
    QString output();
    const QString &folder() const { return m_folder; }

private:
    QJsonObject ask(const QByteArray &request);

    const XDisplay &m_display;
    QString m_home;
    QString m_folder;
    QString m_socket;
    QString m_log;
    QProcess m_process;
};

} // namespace morvane::test
