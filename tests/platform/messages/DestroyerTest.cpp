#include "DestroyerLib.h"

#include <QCoreApplication>
#include <QPointer>
#include <QVariant>

#include <gtest/gtest.h>

using namespace morvane::messages;

namespace {

TEST(Destroyer, FreesTheObjectAfterItsHandlerReturnsAndInOrder)
{
    QStringList freed;
    auto track = [&](const QString &name) {
        auto *object = new QObject;
        object->setObjectName(name);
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

    QCoreApplication::sendPostedEvents();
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
    EXPECT_EQ(freed, 1);
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(freed, 2);
    EXPECT_EQ(GetDestroyer(), GetDestroyer());
}

} // namespace
