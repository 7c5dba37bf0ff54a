// Mutated Rules.ini files for the call-centre server's rules: whatever they load,
// they save in a form that loads and saves to the same bytes again.
#include "Mutator.h"

#include "Rules_Impl.h"
#include "TestOrb.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using morvane::fuzz::shown;

namespace {

// A file that cannot be opened gives empty bytes, the same as an empty file, so the final
// comparison counts only after both saves were asserted.
QByteArray contents(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Returns void because ASSERT_TRUE can only leave a void function. The bytes are flushed when
// `file` goes out of scope, before the caller loads them.
void write(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

// Loads `input` into a fresh object, saves it, loads that into another and saves again.
template <class Object>
void loadsAndSavesStably(morvane::testbed::TestOrb &orb, const QString &folder, const QByteArray &input,
                         const QString &section)
{
    const QString in = folder + u"/in.ini"_s, first = folder + u"/first.ini"_s,
                  second = folder + u"/second.ini"_s;
    write(in, input);
    // The names are reused for every input, so old output is removed and cannot pass for the
    // result of this save.
    QFile::remove(first);
    QFile::remove(second);
    auto *a = new Object(orb.orb(), orb.rootPoa());
    // The result is not checked: a mutated file may be refused, yet the object must still save.
    a->LoadFromIni(in, section);
    ASSERT_TRUE(a->SaveToIni(first, section)) << shown(input);
    // Servants are reference counted, so the creator's reference is dropped instead of a delete.
    a->_remove_ref();
    auto *b = new Object(orb.orb(), orb.rootPoa());
    ASSERT_TRUE(b->LoadFromIni(first, section)) << shown(input);
    ASSERT_TRUE(b->SaveToIni(second, section)) << shown(input);
    b->_remove_ref();
    ASSERT_EQ(contents(second), contents(first)) << shown(input);
}

} // namespace

TEST(ServerFuzz, RulesFilesSaveWhatTheyLoaded)
{
    morvane::testbed::TestOrb orb;
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    morvane::fuzz::Mutator rules(morvane::fuzz::corpus("server"),
                                 {"Count=", "NextID=", "ActionType=", "CallsDistributionType=",
                                  "PhoneNumber=", "GroupID=", "[Rules\\Item0]", "[Rules\\Item0\\Item1]", "\r",
                                  "\n", "-1", "7", "2147483648", "=", "["});
    for (int i = morvane::fuzz::iterations(300); i > 0; --i) {
        const QByteArray input = rules.next();
        loadsAndSavesStably<TRules_Impl>(orb, dir.path(), input, u"Rules"_s);
        // A failed ASSERT leaves only the helper, so the loop has to stop itself at the first bad
        // input.
        if (testing::Test::HasFatalFailure())
            return;
    }
    orb.shutdown();
}
