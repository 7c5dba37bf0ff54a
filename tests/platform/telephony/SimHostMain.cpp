// A process that hosts the simulated provider with one open line per device, serves its control
// socket and prints every line event as "<device> <event> <value>", for tests of the control tool.
#include "ControlSocket.h"
#include "SimulatedProvider.h"
#include "TapiLine.h"

#include <QCoreApplication>

#include <cstdio>
#include <memory>
#include <vector>

using namespace morvane::telephony;

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (app.arguments().size() != 3) {
        std::fputs("usage: telephony_simhost DEVICE-FILE CONTROL-NAME\n", stderr);
        return 2;
    }
    QString error;
    SimulatedProvider provider(SimulatedProvider::loadDevices(app.arguments()[1], &error));
    if (!error.isEmpty()) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return 1;
    }
    TelephonySession session(&provider);
    std::vector<std::unique_ptr<TTapiLine>> lines;
    for (int i = 0; session.open() == 0 && i < session.deviceCount(); ++i) {
        auto line = std::make_unique<TTapiLine>(&session);
        line->setRegistered(true);
        line->setDeviceId(i);
        try {
            line->setActive(true);
        } catch (const ETapiError &) {
            continue;
        }
        line->setEventHandler([i](LineEvent event, quint32 value) {
            std::printf("%d %s %u\n", i, qPrintable(lineEventName(event)), value);
            std::fflush(stdout);
        });
        lines.push_back(std::move(line));
    }
    const auto server = ControlServer::start(&provider, app.arguments()[2], &error);
    if (!server) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return 1;
    }
    std::printf("ready\n");
    std::fflush(stdout);
    const int result = app.exec();
    lines.clear();
    return result;
}
