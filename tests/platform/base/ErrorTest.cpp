// Failures of every library reach the user through one handler and one reporter.
#include "Error.h"

#include "Connection.h"
#include "DbError.h"
#include "FilterBuilder.h"
#include "IniFile.h"
#include "Registry.h"
#include "RegistryError.h"
#include "TapiTypes.h"
#include "TestSupport.h"

#include <QDir>

#include <gtest/gtest.h>

#include <functional>

using namespace Qt::StringLiterals;
using namespace morvane;

namespace {

// What the UI boundary does: one catch for every library's failure.
QStringList shown(const std::function<void()> &work)
{
    // The reporter writes into this local list, so it is taken out again before the list goes. The
    // caller's check for one text shows that a failure reached the reporter exactly once.
    QStringList texts;
    setErrorReporter([&texts](const QString &text) { texts << text; });
    try {
        work();
    } catch (const Error &e) {
        reportError(e);
    }
    setErrorReporter({});
    return texts;
}

} // namespace

// Each case fails inside a different library, and the expected text is only a part of the message,
// so the paths around it are free to vary.
TEST(Errors, EveryLibrarysFailureIsShownByTheSameHandler)
{
    const QString folder = test::scratchDir() + u"/errors"_s;
    QDir().mkpath(folder);
    const struct
    {
        const char *what;
        std::function<void()> work;
        QString text;
    } cases[] = {
        {"database", [&] { db::Connection c(u"Provider=SQLite;Data Source="_s + folder + u"/e.db"_s); },
         u"carries no database schema"_s},
        {"profile file",
         [&] {
             // No folder named missing is created, so the file has nowhere to be written.
             ini::IniFile file(folder + u"/missing/Settings.ini"_s);
             file.writeString(u"Раздел"_s, u"Key"_s, u"Значение"_s);
             file.save();
         },
         u"Cannot write"_s},
        {"registry",
         [&] {
             // The key is created but not the value, so the message must name both. The path is
             // opened without a leading backslash and reported with one.
             registry::Registry r(folder + u"/registry.json"_s);
             r.openKey(u"Software\\Morvane"_s, true);
             r.readInteger(u"Нет"_s);
         },
         u"\"Нет\" of \"\\Software\\Morvane\" does not exist"_s},
        {"filter", [] { throw filter::FilterError("Условие не задано"); }, u"Условие не задано"_s},
        {"telephony", [] { throw telephony::ETapiError(0x80000048); }, u"(0x80000048)"_s},
    };
    for (const auto &c : cases) {
        const QStringList texts = shown(c.work);
        ASSERT_EQ(texts.size(), 1) << c.what;
        EXPECT_TRUE(texts.front().contains(c.text)) << c.what << ": " << texts.front().toStdString();
    }
}

// A guarded slot ends every failure at the reporter, whatever was thrown, and is otherwise the
// function it wraps.
TEST(Errors, AGuardedSlotReportsWhatItThrows)
{
    QStringList texts;
    setErrorReporter([&texts](const QString &text) { texts << text; });
    const struct
    {
        const char *what;
        std::function<void()> work;
        // An empty list means that nothing may be shown, as for a cancelled command. The thrown 42
        // carries no message and gets a fixed one.
        QStringList texts;
    } cases[] = {
        {"the suite's error", [] { throw Error(u"Запись занята"_s); }, {u"Запись занята"_s}},
        {"a standard exception", [] { throw std::out_of_range("index 7"); }, {u"index 7"_s}},
        {"something else", [] { throw 42; }, {u"An unknown error occurred"_s}},
        {"a cancelled command", [] { throw Abort(); }, {}},
        {"no failure", [] {}, {}},
    };
    for (const auto &c : cases) {
        texts.clear();
        auto slot = guarded(c.work);
        // The call must return normally even for Abort and a thrown int, since a slot's exception
        // would otherwise travel into Qt's signal code.
        EXPECT_NO_THROW(slot()) << c.what;
        EXPECT_EQ(texts, c.texts) << c.what;
    }

    texts.clear();
    auto half = guarded([](int n) {
        if (n % 2 != 0)
            throw Error(u"odd"_s);
        return n / 2;
    });
    EXPECT_EQ(half(42), 21);
    EXPECT_EQ(half(7), 0); // a failure gives the empty result
    EXPECT_EQ(runGuarded([](const QString &s) { return s.size(); }, u"abc"_s), 3);
    // One text for three calls: only half(7) failed.
    EXPECT_EQ(texts, QStringList{u"odd"_s});

    // As a slot it takes the signal's arguments it wants, here none of objectNameChanged's.
    texts.clear();
    QObject sender;
    int runs = 0;
    QObject::connect(&sender, &QObject::objectNameChanged, &sender, guarded([&runs] {
        // The first name change passes and the second throws, so two runs and one text show that
        // the failure ended inside the slot.
        if (++runs == 2)
            throw Error(u"second"_s);
    }));
    sender.setObjectName(u"a"_s);
    sender.setObjectName(u"b"_s);
    EXPECT_EQ(runs, 2);
    EXPECT_EQ(texts, QStringList{u"second"_s});
    // The reporter holds a reference to texts and must be gone before the test returns.
    setErrorReporter({});
}
