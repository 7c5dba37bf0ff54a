// A Qt generic plug-in that the program test loads into the real program (QT_QPA_GENERIC_PLUGINS):
// it changes nothing and answers, over a local socket, what the windows hold, where their controls
// are and how often each window was painted, so that the test can aim its X input and check the
// screen. Only Qt is known here, never the program's own classes.
#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QApplication>
#include <QComboBox>
#include <QFileInfo>
#include <QGenericPlugin>
#include <QHash>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QLocalServer>
#include <QLocalSocket>
#include <QMenu>
#include <QMenuBar>
#include <QMetaProperty>
#include <QPixmap>
#include <QPointer>
#include <QScreen>
#include <QSet>
#include <QTabBar>
#include <QTabWidget>
#include <QTimer>
#include <QToolBar>
#include <QWidget>
#include <QWindow>

using namespace Qt::StringLiterals;

namespace {

// The order is x, y, width, height wherever a rectangle is sent, so QRect(10, 20, 300, 40) becomes
// [10, 20, 300, 40] and the reader can index it blindly.
QJsonArray rectOf(const QRect &r)
{
    return {r.x(), r.y(), r.width(), r.height()};
}

// Mapping the widget's own corner brings widgets nested at different depths into one system, that
// of the screen, which is what X input needs. The size is the widget's own, so a window's frame is
// not counted.
QRect globalRect(const QWidget *w)
{
    return QRect(w->mapToGlobal(QPoint(0, 0)), w->size());
}

// The properties a class adds above QWidget, where they are plain values.
QJsonObject ownProperties(const QWidget *w)
{
    QJsonObject props;
    const QMetaObject *meta = w->metaObject();
    // Property indexes run from the root class down, so starting at QWidget's count skips what
    // QObject and QWidget declare. For a plain QWidget both counts are equal and the result is
    // empty.
    for (int i = QWidget::staticMetaObject.propertyCount(); i < meta->propertyCount(); ++i) {
        const QMetaProperty p = meta->property(i);
        if (!p.isReadable())
            continue;
        const QVariant value = p.read(w);
        switch (value.metaType().id()) {
        case QMetaType::Bool:
            props.insert(QString::fromLatin1(p.name()), value.toBool());
            break;
        case QMetaType::Int:
            props.insert(QString::fromLatin1(p.name()), value.toInt());
            break;
        case QMetaType::QString:
            // A text of 500 characters arrives as its first 120, so a comparison with a long text
            // has to be made on its beginning.
            props.insert(QString::fromLatin1(p.name()), value.toString().left(120));
            break;
        default:
            break;
        }
    }
    return props;
}

QJsonArray actionsOf(const QWidget *w)
{
    QJsonArray list;
    const auto *bar = qobject_cast<const QMenuBar *>(w);
    const auto *menu = qobject_cast<const QMenu *>(w);
    const auto *tools = qobject_cast<const QToolBar *>(w);
    // The rectangle starts out invalid and stays so when the widget is none of the three kinds, or
    // when a tool bar has hidden the action's button, for instance for lack of room.
    for (QAction *a : w->actions()) {
        QRect r;
        if (bar)
            r = bar->actionGeometry(a);
        else if (menu)
            r = menu->actionGeometry(a);
        else if (tools)
            if (QWidget *button = tools->widgetForAction(a))
                r = button->isVisible() ? button->geometry() : QRect();
        // "v" asks for a valid rectangle as well as a visible action: an action whose tool button
        // is hidden still calls itself visible, yet there is nothing on the screen to click.
        QJsonObject item{{u"n"_s, a->objectName()}, {u"t"_s, a->text()},
                         {u"e"_s, a->isEnabled()},  {u"v"_s, a->isVisible() && r.isValid()},
                         {u"c"_s, a->isChecked()},  {u"s"_s, a->isSeparator()}};
        if (a->menu())
            item.insert(u"m"_s, a->menu()->objectName());
        if (r.isValid())
            item.insert(u"r"_s, rectOf(QRect(w->mapToGlobal(r.topLeft()), r.size())));
        list.append(item);
    }
    return list;
}

// The Qt base a widget is of, where the test cares how a click on it acts.
QString kindOf(const QWidget *w)
{
    // None of these six Qt bases derives from another, so at most one cast succeeds and the order
    // of the tests does not matter. The empty result makes describe() leave the key out.
    if (qobject_cast<const QAbstractButton *>(w))
        return u"button"_s;
    if (qobject_cast<const QComboBox *>(w))
        return u"combo"_s;
    if (qobject_cast<const QLineEdit *>(w))
        return u"edit"_s;
    if (qobject_cast<const QAbstractScrollArea *>(w))
        return u"scroll"_s;
    if (qobject_cast<const QTabBar *>(w))
        return u"tabbar"_s;
    if (qobject_cast<const QTabWidget *>(w))
        return u"tabs"_s;
    return {};
}

QJsonArray tabsOf(const QTabBar *bar)
{
    QJsonArray tabs;
    // Hidden tabs keep their entry, marked by "v", so a position in the array is also the tab's
    // index in the bar.
    for (int i = 0; i < bar->count(); ++i) {
        const QRect r = bar->tabRect(i);
        tabs.append(QJsonObject{{u"t"_s, bar->tabText(i)},
                                {u"v"_s, bar->isTabVisible(i)},
                                {u"e"_s, bar->isTabEnabled(i)},
                                {u"r"_s, rectOf(QRect(bar->mapToGlobal(r.topLeft()), r.size()))}});
    }
    return tabs;
}

// Builds the node of one widget and calls itself for the children. Keys such as "hidden", "f",
// "kind" or "cr" are written only when they apply, so a missing key means the ordinary case.
QJsonObject describe(const QWidget *w)
{
    QJsonObject node{{u"c"_s, QString::fromLatin1(w->metaObject()->className())},
                     {u"n"_s, w->objectName()},
                     {u"r"_s, rectOf(globalRect(w))},
                     {u"e"_s, w->isEnabled()}};
    if (!w->isVisible())
        node.insert(u"hidden"_s, true);
    else if (w->hasFocus())
        node.insert(u"f"_s, true);
    // Qt::ClickFocus is one bit that StrongFocus and WheelFocus also contain, so the mask catches
    // all three policies, where a comparison would catch one.
    if (w->focusPolicy() & Qt::ClickFocus)
        node.insert(u"cf"_s, true);
    if (const QString kind = kindOf(w); !kind.isEmpty())
        node.insert(u"kind"_s, kind);
    if (const auto *bar = qobject_cast<const QTabBar *>(w))
        node.insert(u"tabs"_s, tabsOf(bar));
    QJsonObject props = ownProperties(w);
    // What a password field holds stays inside.
    if (const auto *edit = qobject_cast<const QLineEdit *>(w); edit && edit->echoMode() != QLineEdit::Normal)
        props.remove(u"text"_s);
    if (!props.isEmpty())
        node.insert(u"p"_s, props);
    if (qobject_cast<const QMenuBar *>(w) || qobject_cast<const QMenu *>(w) ||
        qobject_cast<const QToolBar *>(w))
        node.insert(u"a"_s, actionsOf(w));
    // What stands above is reported for hidden widgets too. From here on the screen position of
    // the contents and the children would have no use, so a hidden node ends here.
    if (!w->isVisible())
        return node;
    const QRect contents = w->contentsRect();
    // Left out when the contents fill the widget; the reader then takes "r" for both.
    if (contents != w->rect())
        node.insert(u"cr"_s, rectOf(QRect(w->mapToGlobal(contents.topLeft()), contents.size())));
    QJsonArray children;
    for (QObject *child : w->children()) {
        auto *cw = qobject_cast<QWidget *>(child);
        // Dialogs and menus may be children in the object tree while being windows of their own.
        // state() lists the visible ones from the top-level widgets, so descending into them here
        // would report them twice.
        if (!cw || cw->isWindow())
            continue;
        // Hidden children are listed without what they hold: a page control's other pages.
        if (cw->isVisible() || cw->property("TabVisible").isValid())
            children.append(describe(cw));
    }
    if (!children.isEmpty())
        node.insert(u"k"_s, children);
    return node;
}

// Lives in the application's own event loop: the same object counts paint events as they pass and
// answers requests between them, so a reply describes the widgets at one moment and needs no
// locking.
class Probe : public QObject
{
public:
    Probe(const QString &socketPath, QObject *parent) : QObject(parent)
    {
        qApp->installEventFilter(this);
        // The access option applies to the socket that listen() creates, so it has to be set
        // before that call. It limits the socket to the current user.
        m_server.setSocketOptions(QLocalServer::UserAccessOption);
        connect(&m_server, &QLocalServer::newConnection, this, [this] {
            // One newConnection signal may stand for several waiting clients, hence the loop until
            // nextPendingConnection() returns null.
            while (QLocalSocket *socket = m_server.nextPendingConnection()) {
                connect(socket, &QLocalSocket::readyRead, this, [this, socket] { serve(socket); });
                connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
            }
        });
        // A run that crashed leaves its socket file behind, and listen() would then fail because
        // the address is in use.
        QLocalServer::removeServer(socketPath);
        if (!m_server.listen(socketPath))
            qWarning("probe: cannot listen at %s: %s", qPrintable(socketPath),
                     qPrintable(m_server.errorString()));
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Paint && watched->isWidgetType()) {
            // Paints are booked on the top-level window, whichever widget inside it was painted: a
            // window that repaints itself and two children in one pass adds three.
            QWidget *window = static_cast<QWidget *>(watched)->window();
            auto it = m_paints.find(window);
            if (it == m_paints.end()) {
                it = m_paints.insert(window, 0);
                // Connected once, when the window gets its entry. Without the removal a later
                // window allocated at the same address would start with the old count. The pointer
                // serves only as a key here, as the widget is already being destroyed.
                connect(window, &QObject::destroyed, this, [this, window] { m_paints.remove(window); });
            }
            ++*it;
        }
        // False lets the event travel on to its receiver; true would swallow it and the program
        // would stop working.
        return false;
    }

private:
    void serve(QLocalSocket *socket)
    {
        // A request is one line. Half a line stays in the socket's buffer until more data arrives,
        // and several lines received together are answered one by one in their order.
        while (socket->canReadLine()) {
            const QByteArray line = socket->readLine().trimmed();
            QJsonObject answer;
            if (line == "state")
                answer = state();
            else if (line.startsWith("grab "))
                answer = grab(line.mid(5).toULongLong());
            else
                answer.insert(u"error"_s, u"unknown request"_s);
            // Compact JSON holds no raw line break, since those inside strings are escaped, so the
            // newline marks the end of the answer.
            socket->write(QJsonDocument(answer).toJson(QJsonDocument::Compact) + '\n');
        }
    }

    QJsonObject state() const
    {
        QJsonArray windows;
        for (QWidget *w : QApplication::topLevelWidgets()) {
            if (!w->isVisible() || w->windowType() == Qt::ToolTip)
                continue;
            const QWindow *handle = w->windowHandle();
            // The id travels as text because a JSON number is commonly read as a double, which is
            // exact only up to 2^53. internalWinId() merely reads the id, where winId() would
            // create a native window and so change the program.
            windows.append(QJsonObject{{u"id"_s, QString::number(w->internalWinId())},
                                       {u"c"_s, QString::fromLatin1(w->metaObject()->className())},
                                       {u"n"_s, w->objectName()},
                                       {u"title"_s, w->windowTitle()},
                                       {u"exposed"_s, handle && handle->isExposed()},
                                       {u"minimized"_s, w->isMinimized()},
                                       {u"active"_s, w->isActiveWindow()},
                                       {u"modal"_s, w->isModal()},
                                       {u"paints"_s, m_paints.value(w)},
                                       {u"r"_s, rectOf(w->geometry())},
                                       {u"tree"_s, describe(w)}});
        }
        const QWidget *focus = QApplication::focusWidget();
        const QWidget *modal = QApplication::activeModalWidget();
        // Without a focused widget "focus" is null, and without a modal window "modal" is an empty
        // string.
        return {{u"windows"_s, windows},
                {u"focus"_s, focus ? describe(focus).value(u"r"_s) : QJsonValue()},
                {u"modal"_s, modal ? QString::number(modal->internalWinId()) : QString()}};
    }

    // How many colours the window shows on the screen now: one for a window never painted.
    static QJsonObject grab(quint64 id)
    {
        for (QWidget *w : QApplication::topLevelWidgets()) {
            if (w->internalWinId() != id || !w->isVisible())
                continue;
            // The pixels come from the screen. QWidget::grab() would make the widget paint itself
            // and hide the very failure that is looked for.
            const QImage image = w->screen()->grabWindow(id).toImage();
            QSet<QRgb> colours;
            // Every second pixel in both directions is enough: 800 by 600 gives at most 120000
            // samples. Counting stops at 4096 colours, so that number means "4096 or more". A
            // failed grab yields a null image, hence 0 colours and a size of 0 by 0.
            for (int y = 0; y < image.height(); y += 2)
                for (int x = 0; x < image.width() && colours.size() < 4096; x += 2)
                    colours.insert(image.pixel(x, y));
            return {{u"colours"_s, int(colours.size())}, {u"w"_s, image.width()}, {u"h"_s, image.height()}};
        }
        return {{u"error"_s, u"no such window"_s}};
    }

    QLocalServer m_server;
    // Keyed by top-level window. A window that has not been painted has no entry, and value() then
    // reports 0.
    QHash<const QWidget *, int> m_paints;
};

class ProbePlugin : public QGenericPlugin
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID QGenericPluginFactoryInterface_iid FILE "probe.json")
public:
    QObject *create(const QString &key, const QString &) override
    {
        if (key.compare(u"morvaneprobe"_s, Qt::CaseInsensitive) != 0)
            return nullptr;
        // The programs that the probed one starts inherit its environment; they stay unprobed.
        const QString path = qEnvironmentVariable("MORVANE_PROBE_SOCKET");
        const QString program = qEnvironmentVariable("MORVANE_PROBE_PROGRAM");
        // An unset program name is an empty string, which no executable's file name equals, so
        // both variables are needed for the probe to start.
        if (path.isEmpty() || QFileInfo(QCoreApplication::applicationFilePath()).fileName() != program)
            return nullptr;
        // Widgets exist only once the application object is complete; the application frees
        // what a generic plug-in made when it ends.
        auto *holder = new QObject;
        // The zero timer fires once the event loop runs. With the holder as its context it is
        // dropped if the holder dies first, and as the Probe's parent the holder later deletes it.
        QTimer::singleShot(0, holder, [holder, path] { new Probe(path, holder); });
        return holder;
    }
};

} // namespace

#include "ProgramProbe.moc"
