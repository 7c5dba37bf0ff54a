// Saving and loading a notes file of 10,000 notes, against reading the same bytes from the file and
// writing them back the same way (QFile read, the atomic save of the notes file). Prints both times and their
// ratio.
#include "AtomicSave.h"
#include "MemTableStream.h"

#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>

using namespace morvane::db;
using namespace Qt::StringLiterals;

namespace {

constexpr int kNotes = 10000;
constexpr int kRounds = 30;

MemTable notes()
{
    using T = MemFieldType;
    MemTable t{{{u"Caption"_s, T::String, 255},
                {u"NoteText"_s, T::Memo},
                {u"Left"_s, T::Integer},
                {u"Top"_s, T::Integer},
                {u"Height"_s, T::Integer},
                {u"Width"_s, T::Integer},
                {u"Color"_s, T::Integer},
                {u"StayOnTop"_s, T::Boolean},
                {u"FntName"_s, T::String, 100},
                {u"FontBold"_s, T::Boolean},
                {u"FontItalic"_s, T::Boolean},
                {u"FontUnderline"_s, T::Boolean},
                {u"FontSize"_s, T::Integer},
                {u"visible"_s, T::Boolean},
                {u"ID"_s, T::Integer}},
               {}};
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

double msOf(const std::function<void()> &work)
{
    const auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

} // namespace

int main()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(u"Notes.nlist"_s);
    const MemTable table = notes();
    saveMemTableToFile(table, path);

    MemTable loaded{table.fields, {}};
    const auto codecRound = [&] {
        saveMemTableToFile(table, path);
        loadMemTableFromFile(path, loaded);
    };
    const auto floorRound = [&] {
        QFile in(path);
        if (!in.open(QIODevice::ReadOnly))
            std::abort();
        const QByteArray bytes = in.readAll();
        in.close();
        QString error;
        if (!morvane::files::saveAtomically(path, bytes, &error))
            std::abort();
    };
    // Rounds alternate, so a busy machine slows both alike; the best round of each counts.
    double codec = 1e300, floor = 1e300;
    for (int round = 0; round < kRounds; ++round) {
        codec = std::min(codec, msOf(codecRound));
        floor = std::min(floor, msOf(floorRound));
    }
    if (loaded != table) {
        std::fprintf(stderr, "the notes did not read back as written\n");
        return 1;
    }

    std::printf("notes file, %d notes, %lld bytes, best of %d\n", kNotes, qlonglong(QFile(path).size()),
                kRounds);
    std::printf("save and load:        %8.2f ms\n", codec);
    std::printf("floor (read + write): %8.2f ms\n", floor);
    std::printf("ratio:                %8.2f (goal at most 4)\n", codec / floor);
    return 0;
}
