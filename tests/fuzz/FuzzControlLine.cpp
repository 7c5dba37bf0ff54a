// The telephony control socket's commands: every line gets a reply that ends in "ok" or an error.
#include "ControlSocket.h"
#include "FuzzDriver.h"
#include "SimulatedProvider.h"

#include <QCoreApplication>

using namespace morvane::telephony;
using morvane::fuzz::fail;

namespace {

// The devices are open, as a server would have them, and their messages go nowhere.
class Nowhere : public ProviderSink
{
public:
    void deliver(const ProviderMessage &) override {}
};

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    SimulatedProvider provider({{QStringLiteral("Reception"), {QStringLiteral("101")}},
                                {QStringLiteral("Sales"), {QStringLiteral("102")}}});
    Nowhere sink;
    quint32 application = 0;
    int devices = 0;
    if (provider.initialize(&sink, &application, &devices) != 0)
        return 3;
    for (int device = 0; device < devices; ++device)
        provider.open(application, device, Privilege::Owner | Privilege::Monitor);
    morvane::fuzz::Target target;
    target.name = QStringLiteral("control-line");
    target.dictionary = {"list",      "ring ",    "answer ", "busy ",   "hangup ", "digits ",
                         "transfer ", "succeeds", "fails",   "noreply", "0 ",      "1 ",
                         "65537 ",    "65538 ",   " ",       "\t",      "101",     "+7 (495) 1"};
    target.run = [&provider](const QByteArray &input) {
        const QStringList reply = runControlCommand(provider, QString::fromUtf8(input));
        if (reply.isEmpty())
            fail(QStringLiteral("no reply"));
        if (reply.last() != QLatin1String("ok") && !reply.last().startsWith(QLatin1String("error: ")))
            fail(QStringLiteral("the reply ends in neither ok nor an error: ") + reply.last());
    };
    return morvane::fuzz::runFuzzer(argc, argv, target);
}
