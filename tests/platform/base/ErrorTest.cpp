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
             ini::IniFile file(folder + u"/missing/Settings.ini"_s);
             file.writeString(u"Раздел"_s, u"Key"_s, u"Значение"_s);
             file.save();
         },
         u"Cannot write"_s},
        {"registry",
         [&] {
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
