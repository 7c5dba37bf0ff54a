// The main program's call-centre client on its own, for tests that kill it: connects with the
// [Televeer] settings of the Settings.ini given first, to the port given second, as operator 42;
// prints "CONNECTED" or "FAILED <text>" and serves its listeners until its input ends.
#include "CallProcessor.h"
#include "TeleveerRoutines.h"

#include <QCoreApplication>
#include <QSocketNotifier>

#include <unistd.h>

#include <cstdio>

namespace {

class Host : public CallProcessorHost
{
public:
    int CurrentUserId() override { return 42; }
    QString CurrentUserName() override { return QStringLiteral("Operator One"); }
    void ShowError(const QString &text) override { error = text; }
    void UpdateStatusButtons(int) override {}
    void ShowTrayBalloon(const QString &, const QString &, int) override {}
    QString error;
};

class Handler : public CallHandler
{
public:
    void RefreshCallFrames() override {}
    void CallDeallocated(int, bool) override {}
    void FillCalledNumber(int) override {}
    void FillCallerNumber(int) override {}
    void IncomingCall(int) override {}
    void IncomingCallCounted(int) override {}
    void Redirection(int) override {}
    void Handset(int) override {}
    void OutgoingCall(int) override {}
    void OutgoingCallConnected(int) override {}
    void OutgoingCallBusy(int) override {}
    void SetCallHold(int, int) override {}
    void UnholdCall(int) override {}
    void CallFinished(int) override {}
    bool HasCallTab(int) override { return false; }
};

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc < 3)
        return 2;
    CallCenterPorts[1] = QString::fromLocal8Bit(argv[2]);
    Host host;
    Handler handler;
    TCallProcessor processor(QString::fromLocal8Bit(argv[1]), &host, &handler);
    if (!processor.IsConnected(true)) {
        std::printf("FAILED %s\n", host.error.toLocal8Bit().constData());
        return 1;
    }
    std::printf("CONNECTED\n");
    std::fflush(stdout);
    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, &app, [&] {
        char buffer[64];
        if (::read(STDIN_FILENO, buffer, sizeof buffer) <= 0) {
            input.setEnabled(false);
            app.quit();
        }
    });
    return app.exec();
}
