// Drives the simulated telephone devices of a running process through its control socket.
#include "ControlSocket.h"

#include <QCoreApplication>
#include <QStringList>

#include <cstdio>

using namespace Qt::StringLiterals;

// Exits with 0 after a reply or when help was asked for, 1 when the command could not be carried
// out, 2 when the command line itself is wrong.
int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    QString name = u"telephony"_s;
    // Only looked for in front: "--name a list" leaves just "list" as the command, while a lone
    // "--name" is taken as the command itself.
    if (args.size() >= 2 && args[0] == u"--name") {
        name = args[1];
        args = args.mid(2);
    }
    if (args.isEmpty() || args[0] == u"--help") {
        std::fputs("usage: morvane-telephony [--name NAME] COMMAND [ARGS]\n"
                   "  list | ring DEVICE FROM [CALLED] | answer CALL | busy CALL | hangup CALL\n"
                   "  digits CALL DIGITS | transfer DEVICE succeeds|fails|noreply\n",
                   args.isEmpty() ? stderr : stdout);
        return args.isEmpty() ? 2 : 0;
    }
    // The words travel joined by single blanks, so an argument such as "Ann Lee" would arrive as
    // two.
    for (const QString &arg : std::as_const(args))
        if (arg.isEmpty() || std::any_of(arg.begin(), arg.end(), [](QChar c) { return c.isSpace(); })) {
            std::fputs("morvane-telephony: arguments may not be empty or hold blanks\n", stderr);
            return 2;
        }
    QStringList reply;
    QString error;
    if (!morvane::telephony::sendControlCommand(name, args.join(u' '), &reply, &error)) {
        std::fprintf(stderr, "morvane-telephony: %s\n", qPrintable(error));
        return 1;
    }
    for (const QString &line : std::as_const(reply))
        std::printf("%s\n", qPrintable(line));
    return 0;
}
