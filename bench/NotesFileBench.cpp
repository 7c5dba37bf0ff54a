// A notes file of 10,000 notes, timed in pairs (the subject, then its floor, back to back) so that
// a busy machine slows both sides of a pair alike; each ratio is the median of the pairs' ratios.
//
//   codec: encoding the notes into the stream and decoding them back (the notes program's table,
//          and for comparison a MemTable of QVariant rows as report files and filter sets keep),
//          against a plain write of the same bytes to a new file and a plain read of them, with
//          no sync. (Rewriting a file in place through O_TRUNC is no floor: ext4 then starts its
//          writeback at close.)
//   file:  what the notes program does: TNotesTable::load (identifiers checked, bounds clamped) and
//          TNotesTable::save (atomic replace with fdatasync), against reading the file, writing
//          its bytes to a copy with the same fdatasync and renaming the copy over it.
#include "MemTableStream.h"
#include "NoteGeometry.h"
#include "NotesTable.h"

#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace morvane::db;
using namespace Qt::StringLiterals;

namespace {

constexpr int kNotes = 10000;
constexpr int kPairs = 41;

MemTable notes()
{
    MemTable t{TNotesTable::noteFields(), {}};
    for (int i = 1; i <= kNotes; ++i) {
        const QString text =
            u"Позвонить клиенту %1 по поводу счёта № %2 и договориться о встрече.\r\n"
            u"Уточнить адрес доставки, сроки оплаты и контактное лицо (Иванов И. И.)."_s.arg(i)
                .arg(i * 7);
        t.rows.push_back({u"21.12.2026 9:%1:00"_s.arg(i % 60), text, 300 + i % 500, 200 + i % 300, 128, 200,
                          13434879, i % 2 == 0, u"Comic Sans MS"_s, false, false, false, 10, i % 3 == 0, i});
    }
    return t;
}

[[noreturn]] void die(const char *what)
{
    std::perror(what);
    std::exit(1);
}

QByteArray readPlain(const QByteArray &path)
{
    const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        die("open");
    struct stat st
    {
    };
    if (::fstat(fd, &st) != 0)
        die("fstat");
    QByteArray bytes(qsizetype(st.st_size), Qt::Uninitialized);
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::read(fd, bytes.data() + done, std::size_t(bytes.size() - done));
        if (n <= 0)
            die("read");
        done += n;
    }
    ::close(fd);
    return bytes;
}

void writePlain(const QByteArray &path, const QByteArray &bytes, bool sync)
{
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0)
        die("open");
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.constData() + done, std::size_t(bytes.size() - done));
        if (n <= 0)
            die("write");
        done += n;
    }
    if (sync && ::fdatasync(fd) != 0)
        die("fdatasync");
    if (::close(fd) != 0)
        die("close");
}

double msOf(const std::function<void()> &work)
{
    const auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

struct Paired
{
    double subject, floor, ratio;
};

// Each pair times the subject and then the floor; prepare runs untimed before each floor.
Paired pairs(
    const std::function<void()> &subject, const std::function<void()> &floor,
    const std::function<void()> &prepare = [] {})
{
    subject(); // both warm
    prepare();
    floor();
    std::vector<double> s, f, r;
    for (int i = 0; i < kPairs; ++i) {
        s.push_back(msOf(subject));
        prepare();
        f.push_back(msOf(floor));
        r.push_back(s.back() / f.back());
    }
    return {median(s), median(f), median(r)};
}

void print(const char *title, const char *subject, const char *floor, const Paired &p, double goal)
{
    std::printf("%s\n", title);
    std::printf("  %-44s %8.2f ms\n", subject, p.subject);
    std::printf("  %-44s %8.2f ms\n", floor, p.floor);
    std::printf("  %-44s %8.2f (goal at most %.1f)\n", "median ratio of the pairs:", p.ratio, goal);
}

} // namespace

int main()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(u"Notes.nlist"_s);
    const QByteArray nativePath = QFile::encodeName(path);
    const QByteArray copyPath = nativePath + ".copy";
    const MemTable table = notes();
    const QByteArray bytes = writeMemTable(table);
    std::printf("notes file, %d notes, %lld bytes, %d pairs\n", kNotes, qlonglong(bytes.size()), kPairs);

    // Bounds that every note of the table already fits, so the loaded table saves the same bytes.
    const TNoteBounds bounds(QRect(0, 0, 1920, 1080));
    const auto plainIo = [&] {
        writePlain(copyPath, bytes, false);
        if (readPlain(copyPath).size() != bytes.size())
            die("short file");
    };
    const auto removeCopy = [&] { ::unlink(copyPath.constData()); };

    TNotesTable typed;
    typed.decode(bytes, bounds);
    TNotesTable decodedNotes;
    const Paired codec = pairs([&] { decodedNotes.decode(typed.encode(), bounds); }, plainIo, removeCopy);
    if (decodedNotes.encode() != bytes) {
        std::fprintf(stderr, "the notes did not decode as encoded\n");
        return 1;
    }
    print("codec, the notes program's table (encode + decode in memory)",
          "encode + decode:", "plain write + read of the bytes, no sync:", codec, 3.0);

    MemTable decoded{table.fields, {}};
    const Paired variants = pairs(
        [&] {
            const QByteArray encoded = writeMemTable(table);
            readMemTable(encoded, decoded);
        },
        plainIo, removeCopy);
    if (decoded != table) {
        std::fprintf(stderr, "the notes did not decode as encoded\n");
        return 1;
    }
    print("codec, a MemTable of QVariant rows (encode + decode in memory)",
          "encode + decode:", "plain write + read of the bytes, no sync:", variants, 3.0);

    TNotesTable notesTable;
    saveMemTableToFile(table, path);
    const Paired file = pairs(
        [&] {
            notesTable.load(path, bounds);
            notesTable.save(path);
        },
        [&] {
            const QByteArray read = readPlain(nativePath);
            writePlain(copyPath, read, true);
            if (::rename(copyPath.constData(), nativePath.constData()) != 0)
                die("rename");
        },
        [&] { ::unlink(copyPath.constData()); });
    if (notesTable.encode() != bytes) {
        std::fprintf(stderr, "the notes did not load as saved\n");
        return 1;
    }
    print("notes file (load + save as the notes program does)",
          "TNotesTable load + save:", "read + write copy + fdatasync + rename:", file, 1.5);
    return 0;
}
