/*
 * Checks deferred deletion: an object handed to DestroyLater stays usable while the handler that
 * queued it is still running, and is freed once the event loop regains control. Deletion is
 * observed through a QPointer or the destroyed signal. The tests run the loop at a chosen moment,
 * so the state before and after delivery can be compared.
 */
#include "DestroyerLib.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QPointer>
#include <QVariant>

#include <gtest/gtest.h>

using namespace morvane::messages;

namespace {

// Runs the event loop until everything posted so far has been delivered.
void runLoop()
{
    QEventLoop loop;
    // The quit is queued behind what is already posted to this thread, so exec ends only after
    // that was delivered. A direct call to quit before exec would have no effect.
    QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
    loop.exec();
}

TEST(Destroyer, FreesTheObjectAfterItsHandlerReturnsAndInOrder)
{
    QStringList freed;
    auto track = [&](const QString &name) {
        auto *object = new QObject;
        object->setObjectName(name);
        // The name is copied because this lambda outlives the call to track, while freed is shared
        // by all tracked objects.
        QObject::connect(object, &QObject::destroyed, [&freed, name] { freed << name; });
        return object;
    };
    QObject *tab = track(QStringLiteral("tab"));
    QObject *sheet = track(QStringLiteral("sheet"));
    QPointer<QObject> guard(tab);

    // A close handler that disposes of its own tab and goes on using it.
    bool aliveAfterRequest = false;
    MessageWindow closeButton([&](quint32, WParam, LParam) {
        DestroyLater(tab);
        DestroyLater(sheet);
        tab->setProperty("closed", true);
        aliveAfterRequest = !guard.isNull();
        return LResult(0);
    });
    SendMessage(&closeButton, WM_USER, 0, 0);
    EXPECT_TRUE(aliveAfterRequest);
    EXPECT_FALSE(guard.isNull());
    EXPECT_TRUE(freed.isEmpty());

    runLoop();
    EXPECT_TRUE(guard.isNull());
    EXPECT_EQ(freed, (QStringList{QStringLiteral("tab"), QStringLiteral("sheet")}));
}

TEST(Destroyer, AnObjectFreedMeanwhileOrQueuedTwiceIsFreedOnce)
{
    int freed = 0;
    auto *owner = new QObject;
    auto *child = new QObject(owner);
    auto *twice = new QObject;
    QObject::connect(child, &QObject::destroyed, [&] { ++freed; });
    QObject::connect(twice, &QObject::destroyed, [&] { ++freed; });
    DestroyLater(child);
    DestroyLater(twice);
    DestroyLater(twice);
    delete owner; // frees the child before the destroyer gets to it
    // Only the child has gone so far. The object queued twice adds one more in runLoop, which
    // gives 2 and not 3.
    EXPECT_EQ(freed, 1);
    runLoop();
    EXPECT_EQ(freed, 2);
    EXPECT_EQ(GetDestroyer(), GetDestroyer());
}

TEST(Destroyer, AHandlerThatRunsAModalLoopKeepsItsObjectUntilItReturns)
{
    QPointer<QObject> tab(new QObject);
    bool aliveAfterModalLoop = false;
    bool aliveAfterProcessEvents = false;
    QEventLoop mainLoop;
    MessageWindow closeButton([&](quint32, WParam, LParam) {
        DestroyLater(tab);
        // Stands for a message box shown by the handler: a nested loop that delivers what is posted.
        QEventLoop box;
        QMetaObject::invokeMethod(&box, &QEventLoop::quit, Qt::QueuedConnection);
        box.exec();
        aliveAfterModalLoop = !tab.isNull();
        // Delivers posted events once more, now after the nested loop has ended but with the
        // handler still on the stack, so the tab must survive this too.
        QCoreApplication::processEvents();
        aliveAfterProcessEvents = !tab.isNull();
        QMetaObject::invokeMethod(&mainLoop, &QEventLoop::quit, Qt::QueuedConnection);
        return LResult(0);
    });
    PostMessage(&closeButton, WM_USER, 0, 0);
    mainLoop.exec();
    EXPECT_TRUE(aliveAfterModalLoop);
    EXPECT_TRUE(aliveAfterProcessEvents);
    EXPECT_TRUE(tab.isNull());
}

} // namespace
