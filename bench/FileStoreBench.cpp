// Storing a large attachment into the database and copying it out again, against copying the
// same file on disk with a buffer of the same size. Prints the peak memory each adds above what
// the process held before it, and the file's size. Argument: the size in MB (200 by default).
#include "FileStore.h"
#include "ServiceRoutines.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <chrono>
#include <cstdio>
#include <functional>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

// Peak resident memory in MB since the last reset.
double peakMb()
{
    // The line looks like "VmHWM:   51200 kB": cutting the six-character label, trimming and
    // taking the first field gives 51200, which divided by 1024 is 50 MB. Returns -1 when the file
    // can't be opened or has no such line.
    QFile status(u"/proc/self/status"_s);
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').value(0).toDouble() / 1024;
    return -1;
}

// Resident memory at this moment, parsed as in peakMb. measure() takes it as the baseline to
// subtract from the peak.
double residentMb()
{
    QFile status(u"/proc/self/status"_s);
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toDouble() / 1024;
    return -1;
}

void resetPeak()
{
    // On Linux, writing 5 here lowers VmHWM to the current resident size. Without it the peak of
    // an earlier measurement would hide that of a smaller, later one.
    QFile clear(u"/proc/self/clear_refs"_s);
    if (clear.open(QIODevice::WriteOnly))
        clear.write("5");
}

struct Measure
{
    double ms, peakAboveMb;
};

Measure measure(const std::function<void()> &work)
{
    // The reset comes before the baseline and both before the clock starts, so reading /proc is
    // not timed.
    resetPeak();
    const double before = residentMb();
    const auto start = std::chrono::steady_clock::now();
    work();
    const double ms =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    return {ms, peakMb() - before};
}

void plainCopy(const QString &from, const QString &to)
{
    QFile in(from), out(to);
    if (!in.open(QIODevice::ReadOnly) || !out.open(QIODevice::WriteOnly))
        std::abort();
    // A buffer of 1 MB keeps the memory of the copy independent of the file's size.
    std::vector<char> buffer(1 << 20);
    for (qint64 n; (n = in.read(buffer.data(), qint64(buffer.size()))) > 0;)
        out.write(buffer.data(), n);
    out.flush();
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication application(argc, argv);
    // Text that is not a number converts to 0 and is raised to 1 MB, as are zero and negative
    // sizes.
    const int megabytes = argc > 1 ? std::max(1, QByteArray(argv[1]).toInt()) : 200;
    QTemporaryDir dir;
    const QString source = dir.filePath(u"attachment.bin"_s);
    {
        // The inner scope closes the file, so all of it is written out before the store reads it.
        QFile file(source);
        if (!file.open(QIODevice::WriteOnly))
            return 1;
        QByteArray block(1 << 20, '\0');
        for (int i = 0; i < block.size(); ++i)
            block[i] = char(i * 31 % 251);
        for (int i = 0; i < megabytes; ++i)
            file.write(block);
    }
    morvane::db::Connection db(u"Provider=SQLite;Data Source="_s + dir.filePath(u"crm.db"_s));
    db.exec(u"INSERT INTO xr_Contact (Name) VALUES ('Bench')"_s);
    // The identity is read before the next insert replaces it.
    CurrentUserId = int(db.identity());
    db.exec(u"INSERT INTO xr_Company (Name) VALUES ('Bench')"_s);
    const qint64 company = db.identity();
    TFileStore store(db);

    qint64 id = 0;
    QString copy;
    const Measure add =
        measure([&] { id = store.AddFile(source, false, false, u"xr_FileInCompany"_s, company, true); });
    const Measure out = measure([&] { copy = store.SaveCopy(id, dir.filePath(u"out"_s)); });
    const Measure floor = measure([&] { plainCopy(source, dir.filePath(u"plain.bin"_s)); });
    // A short or absent copy fails the run before any figure is printed. For 200 MB the expected
    // size is 209,715,200 bytes; the cast comes before the shift so that 2048 MB and more don't
    // overflow an int.
    if (QFileInfo(copy).size() != qint64(megabytes) << 20)
        return 1;
    std::printf("file %d MB\n", megabytes);
    std::printf("store into the database: %.0f ms, peak +%.1f MB\n", add.ms, add.peakAboveMb);
    std::printf("copy out of the database: %.0f ms, peak +%.1f MB\n", out.ms, out.peakAboveMb);
    std::printf("plain file copy:          %.0f ms, peak +%.1f MB\n", floor.ms, floor.peakAboveMb);
    return 0;
}
