// A second program for the save tests: saves one file over and over (to be killed mid-save),
// writes a run of ini keys, or holds a file's lock until it is killed.
// Usage: save_writer ini|registry|notes|lock FILE [PREFIX COUNT]
#include "FileLock.h"
#include "IniFile.h"
#include "MemTableStream.h"
#include "Registry.h"

#include <QCoreApplication>

#include <cstdio>
#include <exception>
#include <thread>

using namespace Qt::StringLiterals;

namespace {

void ready(const char *word)
{
    std::printf("%s\n", word);
    // Output to a pipe is buffered, so without the flush the word would not reach the waiting
    // test.
    std::fflush(stdout);
}

QString filler(int i)
{
    // Each ж takes two bytes in UTF-8, so a value has over 400 bytes and a save has something to
    // write.
    return u"value %1 "_s.arg(i) + QString(200, u'ж');
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 3)
        return 2;
    const QString kind = args.at(1), file = args.at(2);
    try {
        // Tested before the plain ini mode, which loops until the process is killed and would take
        // this call as well.
        if (kind == u"ini"_s && args.size() == 5) {
            const int count = args.at(4).toInt();
            for (int i = 0; i < count; ++i)
                morvane::ini::writeProfileString(file, u"Keys"_s, args.at(3) + QString::number(i), filler(i));
            return 0;
        }
        if (kind == u"ini"_s) {
            for (int i = 0;; ++i) {
                // Key names repeat after 200, from K0 to K199, so the file stops growing while the
                // saves go on.
                morvane::ini::writeProfileString(file, u"Keys"_s, u"K%1"_s.arg(i % 200), filler(i));
                // Reported after the first save has returned, so the test knows a complete file
                // exists before it kills.
                if (i == 0)
                    ready("ready");
            }
        }
        if (kind == u"registry"_s) {
            morvane::registry::Registry reg(file);
            reg.openKey(u"\\Software\\Writer"_s, true);
            for (int i = 0;; ++i) {
                reg.writeString(u"V%1"_s.arg(i % 200), filler(i));
                if (i == 0)
                    ready("ready");
            }
        }
        if (kind == u"notes"_s) {
            morvane::db::MemTable table{{{u"Text"_s, morvane::db::MemFieldType::Memo, 0}}, {}};
            // Filled once; the loop below then saves the same 200 rows again and again.
            for (int i = 0; i < 200; ++i)
                table.rows.push_back({filler(i)});
            for (int i = 0;; ++i) {
                morvane::db::saveMemTableToFile(table, file);
                if (i == 0)
                    ready("ready");
            }
        }
        if (kind == u"lock"_s) {
            morvane::files::FileLock lock(file + u".lock"_s);
            // Exit code 1 means the work failed, 2 that the arguments were not understood.
            if (lock.lock(10'000) != morvane::files::FileLock::Result::Locked)
                return 1;
            ready("locked");
            // Keeps the lock object alive. The loop has no exit, so the lock is not released in
            // the normal way and its file outlives the kill.
            for (;;)
                std::this_thread::sleep_for(std::chrono::seconds(1));
        }
    } catch (const std::exception &e) {
        std::fprintf(stderr, "save_writer: %s\n", e.what());
        return 1;
    }
    return 2;
}
