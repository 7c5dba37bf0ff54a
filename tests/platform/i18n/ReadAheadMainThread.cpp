// Reads the dictionary ahead before the application exists, as the program does, and makes the
// application while the reader still holds its file open: the application must still get this
// thread as its main thread.
#include "Translator.h"

#include <QCoreApplication>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace {

bool wrongMainThread = false;

void collect(QtMsgType, const QMessageLogContext &, const QString &text)
{
    if (text.contains(QStringLiteral("main() thread")))
        wrongMainThread = true;
    std::fprintf(stderr, "%s\n", qPrintable(text));
}

} // namespace

int main(int argc, char **argv)
{
    char folder[] = "/tmp/morvane-read-ahead-XXXXXX";
    if (!mkdtemp(folder))
        return 2;
    const std::string path = std::string(folder) + "/MorvaneCRM.mld";
    if (mkfifo(path.c_str(), 0600) != 0)
        return 2;
    qInstallMessageHandler(collect);
    morvane::i18n::readDictionaryAhead(QString::fromStdString(path));
    // The reader waits in the pipe with its file made; a write end opens once it is there.
    int writer = -1;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while ((writer = open(path.c_str(), O_WRONLY | O_NONBLOCK)) < 0 && errno == ENXIO &&
           std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    if (writer < 0)
        return 2;
    int result = 0;
    {
        QCoreApplication app(argc, argv);
        close(writer); // the reader ends
        if (wrongMainThread) {
            std::fprintf(stderr, "the reader's thread became the application's main thread\n");
            result = 1;
        }
    }
    unlink(path.c_str());
    rmdir(folder);
    return result;
}
