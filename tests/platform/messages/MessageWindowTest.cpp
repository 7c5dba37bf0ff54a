/*
 * Exercises messages to a MessageWindow inside one process: posted messages wait for the event
 * loop and keep their order, while sent ones return the handler's result. The handlers record what
 * arrived and on which thread, and the tests compare those records after delivering events by
 * hand.
 */
#include "MessageWindow.h"

#include <QCoreApplication>
#include <QThread>

#include <gtest/gtest.h>

#include <thread>
#include <vector>

using namespace morvane::messages;

namespace {

struct Received
{
    quint32 message;
    WParam wParam;
    LParam lParam;
    QThread *thread;
};

TEST(MessageWindow, PostedFromAnotherThreadKeepOrderAndRunOnTheWindowsThread)
{
    std::vector<Received> received;
    MessageWindow window([&](quint32 m, WParam w, LParam l) {
        received.push_back({m, w, l, QThread::currentThread()});
        return LResult(0);
    });

    constexpr int count = 500;
    std::thread worker([&] {
        // The message number cycles through three values and lParam mirrors wParam, so swapped
        // fields or a changed order show up: i = 4 posts WM_USER + 2 with 4 and -4.
        for (int i = 0; i < count; ++i)
            EXPECT_TRUE(PostMessage(&window, WM_USER + 1 + i % 3, i, -i));
    });
    worker.join();
    // Posting returns at once: nothing runs before the loop hands the messages out.
    EXPECT_TRUE(received.empty());

    // Delivers what is posted to this window on the calling thread, without starting a loop.
    QCoreApplication::sendPostedEvents(&window);
    ASSERT_EQ(received.size(), size_t(count));
    for (int i = 0; i < count; ++i) {
        EXPECT_EQ(received[i].message, WM_USER + 1 + i % 3);
        EXPECT_EQ(received[i].wParam, i);
        EXPECT_EQ(received[i].lParam, -i);
        EXPECT_EQ(received[i].thread, QCoreApplication::instance()->thread());
    }
    EXPECT_FALSE(PostMessage(nullptr, WM_USER, 0, 0));
}

TEST(MessageWindow, SendRunsAtOnceOnItsThreadAndBlocksAnotherThreadForTheResult)
{
    QThread *handledOn = nullptr;
    MessageWindow window([&](quint32 m, WParam w, LParam l) {
        handledOn = QThread::currentThread();
        return LResult(m == WM_USER ? w + l : -1);
    });
    EXPECT_EQ(SendMessage(&window, WM_USER, 2, 3), 5);
    EXPECT_EQ(handledOn, QThread::currentThread());

    // From another thread the main thread must serve it; the worker waits for the answer.
    handledOn = nullptr;
    LResult fromWorker = 0;
    QThread *worker = QThread::create([&] { fromWorker = SendMessage(&window, WM_USER, 40, 2); });
    QObject::connect(worker, &QThread::finished, worker, &QObject::deleteLater);
    bool finished = false;
    QObject::connect(worker, &QThread::finished, [&] { finished = true; });
    worker->start();
    // Blocking here until the worker ends would deadlock, because its SendMessage returns only
    // after this thread has processed the message.
    while (!finished)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    EXPECT_EQ(fromWorker, 42);
    EXPECT_EQ(handledOn, QCoreApplication::instance()->thread());
    EXPECT_EQ(SendMessage(nullptr, WM_USER, 0, 0), 0);
}

TEST(MessageWindow, MessagesPendingForADestroyedWindowAreDropped)
{
    int handled = 0;
    auto *window = new MessageWindow([&](quint32, WParam, LParam) { return LResult(++handled); });
    PostMessage(window, WM_USER, 0, 0);
    // Destroying a receiver removes the events still posted to it, so sendPostedEvents finds
    // nothing to deliver and the counter stays 0.
    delete window;
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(handled, 0);
}

} // namespace
