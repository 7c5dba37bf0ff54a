/*
 * Checks the argument list a mail control builds for xdg-email and how the program's exit status
 * comes back as signals and error text. Two tests replace the launcher with a callback, so no mail
 * program is started: one records the arguments, the other answers at once with a chosen exit
 * code. The last test keeps the real launcher and lets it fail.
 */
#include "MapiControl.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// The table test never calls the stored finish callback, so an error it sees comes from Sendmail()
// itself and not from an exit status.
struct Launch
{
    bool launched = false;
    QString program;
    QStringList args;
    std::function<void(int)> finish;
};

// The launcher keeps a reference to the record, which must therefore be alive whenever Sendmail()
// runs.
void record(TMapiControl &mail, Launch &launch)
{
    mail.setLauncher([&launch](const QString &p, const QStringList &a, std::function<void(int)> f) {
        launch.launched = true;
        launch.program = p;
        launch.args = a;
        launch.finish = std::move(f);
    });
}

} // namespace

TEST(MapiControl, ArgumentListTable)
{
    struct Case
    {
        const char *name;
        std::function<void(TMapiControl &)> fill;
        QStringList args; // empty: nothing is started
        QStringList shownFiles = {};
    };
    const std::vector<Case> cases{
        {"to only",
         [](TMapiControl &m) {
             m.Recipients = {u"a@example.org"_s, u"b@example.org"_s};
         },
         {u"--utf8"_s, u"a@example.org"_s, u"b@example.org"_s}},
        {"copy and blind copy",
         [](TMapiControl &m) {
             m.Recipients = {u"a@example.org"_s};
             m.CopyTo = {u"c@example.org"_s};
             // Every blind copy address gets its own --bcc, and the plain recipients follow after
             // all options.
             m.BlindCopyTo = {u"d@example.org"_s, u"e@example.org"_s};
         },
         {u"--utf8"_s, u"--cc"_s, u"c@example.org"_s, u"--bcc"_s, u"d@example.org"_s, u"--bcc"_s,
          u"e@example.org"_s, u"a@example.org"_s}},
        {"subject and body as they stand",
         [](TMapiControl &m) {
             // Arguments travel as a list, so shell characters and line breaks must arrive
             // unchanged within a single element.
             m.Subject = u"Заметки; rm -rf ~ $(id)"_s;
             m.Body = u"строка 1\r\nстрока 2 `x`"_s;
         },
         {u"--utf8"_s, u"--subject"_s, u"Заметки; rm -rf ~ $(id)"_s, u"--body"_s,
          u"строка 1\r\nстрока 2 `x`"_s}},
        {"attachments by full path, shown by name",
         [](TMapiControl &m) {
             m.AttachedFiles = {u"/tmp/one/Notes.nlist"_s, u"/tmp/two/a b.txt"_s};
         },
         {u"--utf8"_s, u"--attach"_s, u"/tmp/one/Notes.nlist"_s, u"--attach"_s, u"/tmp/two/a b.txt"_s},
         {u"Notes.nlist"_s, u"a b.txt"_s}},
        {"no recipients still opens the window", [](TMapiControl &) {}, {u"--utf8"_s}},
        {"an address read as an option is refused",
         [](TMapiControl &m) {
             m.Recipients = {u"a@example.org"_s};
             // The leading space matters: a test of the first character alone would miss the
             // dashes. One such address stops the whole mail, even with a good recipient beside
             // it.
             m.BlindCopyTo = {u" --attach=/etc/shadow"_s};
         },
         {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TMapiControl mail;
        // A sender is set for every row, yet no expected list contains it, so passing it on would
        // fail the test.
        mail.FromName = u"Olga"_s;
        mail.FromAdress = u"olga@firm.ru"_s;
        c.fill(mail);
        Launch launch;
        record(mail, launch);
        QList<int> errors;
        QObject::connect(&mail, &TMapiControl::OnMapiError, [&](int code) { errors << code; });
        mail.Sendmail();
        // An empty list can stand for "not started" because even a mail without any content is
        // launched with --utf8.
        EXPECT_EQ(launch.launched, !c.args.isEmpty());
        EXPECT_EQ(launch.args, c.args);
        EXPECT_EQ(mail.DisplayFileName, c.shownFiles);
        if (c.args.isEmpty()) {
            EXPECT_EQ(errors, QList<int>{-1});
            EXPECT_TRUE(mail.ErrorText().contains(u"--attach=/etc/shadow"_s));
        } else {
            EXPECT_EQ(launch.program, u"xdg-email"_s);
            EXPECT_TRUE(errors.isEmpty());
        }
    }
}

TEST(MapiControl, ExitStatusReachesTheEvents)
{
    // For example, exit code 3 must give no success, the error 3 and the same text as a missing
    // program, whereas 4 must give a different text.
    const struct
    {
        int exitCode;
        int successes;
        QList<int> errors;
        bool noMailProgram;
    } cases[] = {{0, 1, {}, false}, {-1, 0, {-1}, true}, {3, 0, {3}, true}, {4, 0, {4}, false}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.exitCode);
        TMapiControl mail;
        // The exit code is delivered inside Sendmail(), so the signals can be checked right after
        // it without an event loop.
        mail.setLauncher(
            [&](const QString &, const QStringList &, std::function<void(int)> f) { f(c.exitCode); });
        QList<int> errors;
        int successes = 0, aborts = 0;
        QObject::connect(&mail, &TMapiControl::OnMapiError, [&](int code) { errors << code; });
        QObject::connect(&mail, &TMapiControl::OnSuccess, [&] { ++successes; });
        QObject::connect(&mail, &TMapiControl::OnUserAbort, [&] { ++aborts; });
        mail.Sendmail();
        EXPECT_EQ(errors, c.errors);
        EXPECT_EQ(successes, c.successes);
        EXPECT_EQ(aborts, 0);
        if (!c.errors.isEmpty()) {
            EXPECT_EQ(mail.ErrorText() == TMapiControl::noMailProgramText(), c.noMailProgram);
        }
    }
}

TEST(MapiControl, AMissingXdgEmailIsReported)
{
    // The real launcher, on a PATH where no xdg-email is found.
    QTemporaryDir empty;
    // PATH belongs to the whole process. It is put back before the checks, and an ASSERT in
    // between could return early and leave later tests with the empty directory.
    const QByteArray path = qgetenv("PATH");
    qputenv("PATH", QFile::encodeName(empty.path()));
    TMapiControl mail;
    mail.Recipients = {u"a@example.org"_s};
    QList<int> errors;
    QObject::connect(&mail, &TMapiControl::OnMapiError, [&](int code) { errors << code; });
    mail.Sendmail();
    // The real launcher may report through the event loop, so events are processed in slices of up
    // to 50 ms until an error arrives or ten seconds have passed.
    QDeadlineTimer deadline(10000);
    while (errors.isEmpty() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    qputenv("PATH", path);
    EXPECT_EQ(errors, QList<int>{-1});
    // A refused address also gives -1, so only the text shows that the missing program was the
    // cause.
    EXPECT_EQ(mail.ErrorText(), TMapiControl::noMailProgramText());
}
