/*
 * Checks how TMapiControl turns a message into a command line and reports the outcome. A function
 * given to setLauncher takes the place of starting a process: it receives the program, its
 * arguments and a callback, and the exit code handed to that callback decides which signal is
 * emitted. The tests therefore need no mail program.
 */
#include "MapiControl.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

TEST(MapiControl, BuildsTheArgumentListOfTheMailProgram)
{
    TMapiControl mail;
    mail.ShowDialog = true;
    // The semicolon and spaces would split a shell command; here the subject must arrive as one
    // unchanged argument.
    mail.Subject = u"Заметки; rm -rf ~"_s;
    mail.Body = u"строка 1\r\nстрока 2"_s;
    mail.Recipients = {u"a@example.org"_s, u"b@example.org"_s};
    mail.CopyTo = {u"c@example.org"_s};
    mail.BlindCopyTo = {u"d@example.org"_s};
    // Two folders, one file name: the arguments keep the full paths, while DisplayFileName keeps
    // the bare name twice.
    mail.AttachedFiles = {u"/tmp/one/Notes.nlist"_s, u"/tmp/two/Notes.nlist"_s};

    QString program;
    QStringList args;
    std::function<void(int)> finish;
    mail.setLauncher([&](const QString &p, const QStringList &a, std::function<void(int)> f) {
        program = p;
        args = a;
        finish = std::move(f);
    });
    int successes = 0;
    QObject::connect(&mail, &TMapiControl::OnSuccess, [&] { ++successes; });
    mail.Sendmail();

    EXPECT_EQ(program, u"xdg-email"_s);
    EXPECT_EQ(args,
              (QStringList{u"--utf8"_s, u"--cc"_s, u"c@example.org"_s, u"--bcc"_s, u"d@example.org"_s,
                           u"--subject"_s, u"Заметки; rm -rf ~"_s, u"--body"_s, u"строка 1\r\nстрока 2"_s,
                           u"--attach"_s, u"/tmp/one/Notes.nlist"_s, u"--attach"_s, u"/tmp/two/Notes.nlist"_s,
                           u"a@example.org"_s, u"b@example.org"_s}));
    EXPECT_EQ(mail.DisplayFileName, (QStringList{u"Notes.nlist"_s, u"Notes.nlist"_s}));
    // Calling an empty std::function throws, so the test stops here if no callback was handed
    // over.
    ASSERT_TRUE(finish);
    finish(0);
    EXPECT_EQ(successes, 1);
}

TEST(MapiControl, ReportsAMissingMailProgramAsAnErrorNotACancel)
{
    const struct
    {
        int exitCode;
        bool noMailProgram;
    } cases[] = {{-1, true}, {3, true}, {4, false}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.exitCode);
        TMapiControl mail;
        // The callback runs inside Sendmail(), so the signals must be connected before that call.
        mail.setLauncher(
            [&](const QString &, const QStringList &, std::function<void(int)> f) { f(c.exitCode); });
        QStringList errors;
        int aborts = 0;
        QObject::connect(&mail, &TMapiControl::OnMapiError, [&](const QString &text) { errors << text; });
        QObject::connect(&mail, &TMapiControl::OnUserAbort, [&] { ++aborts; });
        mail.Sendmail();
        ASSERT_EQ(errors.size(), 1);
        EXPECT_EQ(errors[0] == TMapiControl::noMailProgramText(), c.noMailProgram);
        EXPECT_EQ(aborts, 0);
    }
}

TEST(MapiControl, RefusesAnAddressThatWouldReadAsAnOption)
{
    TMapiControl mail;
    // Recipients are passed as bare arguments, so this one would be read as an option that
    // attaches a file. The error has to come before the launcher is called.
    mail.Recipients = {u"--attach=/etc/shadow"_s};
    bool launched = false;
    mail.setLauncher(
        [&](const QString &, const QStringList &, std::function<void(int)>) { launched = true; });
    QStringList errors;
    QObject::connect(&mail, &TMapiControl::OnMapiError, [&](const QString &text) { errors << text; });
    mail.Sendmail();
    EXPECT_FALSE(launched);
    ASSERT_EQ(errors.size(), 1);
    EXPECT_TRUE(errors[0].contains(u"--attach=/etc/shadow"_s));
}
