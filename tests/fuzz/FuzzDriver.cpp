/*
 * Runs a target on every seed file of a corpus folder and then on random mutations of those seeds,
 * or replays one saved input. Each input goes through runOne, which records it in the globals
 * below before calling the target. Both ways of failing, fail() and the signal handler, read those
 * globals to report the input, and either one ends the process. A clean run returns 0, a failure
 * exits with 1, and bad arguments or an empty corpus give 2.
 */
#include "FuzzDriver.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QStringList>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <random>
#include <unistd.h>

namespace morvane::fuzz {

namespace {

// Points at the caller's target, which must outlive the run. It is null until runFuzzer starts, so
// fail() and keep() check it.
const Target *current = nullptr;
QByteArray currentInput;
// Filled before each run, so the crash handler only writes.
QByteArray currentHex;

QByteArray escaped(const QByteArray &input)
{
    QByteArray text;
    for (const char c : input) {
        // Where char is signed, a byte such as 0xe9 would be negative and print as a long run of
        // hex digits. Unsigned, it gives \xe9, and the padding turns byte 7 into \x07.
        const auto byte = static_cast<unsigned char>(c);
        if (byte == '\\')
            text += "\\\\";
        else if (byte == '\n')
            text += "\\n";
        else if (byte >= 0x20 && byte < 0x7f)
            text += c;
        else
            text += "\\x" + QByteArray::number(byte, 16).rightJustified(2, '0');
    }
    return text;
}

void keep(const QByteArray &input)
{
    QFile file(QStringLiteral("fuzz-failure-%1.bin").arg(current ? current->name : QStringLiteral("input")));
    if (file.open(QIODevice::WriteOnly))
        file.write(input);
}

// The heap may be broken here, so nothing is allocated: the hex text is ready and goes straight to
// write().
void crashed(int signal)
{
    static const char heading[] = "\nfuzz: crashed on the input (hex): ";
    (void)!::write(STDERR_FILENO, heading, sizeof heading - 1);
    (void)!::write(STDERR_FILENO, currentHex.constData(), static_cast<size_t>(currentHex.size()));
    (void)!::write(STDERR_FILENO, "\n", 1);
    // With the default action back, raising the signal again ends the process with the real signal
    // status, which a calling script can see.
    std::signal(signal, SIG_DFL);
    std::raise(signal);
}

void runOne(const Target &target, const QByteArray &input)
{
    currentInput = input;
    currentHex = input.toHex();
    try {
        target.run(input);
    } catch (const std::exception &failure) {
        fail(QStringLiteral("an exception escaped: ") + QString::fromUtf8(failure.what()));
    } catch (...) {
        fail(QStringLiteral("an unknown exception escaped"));
    }
}

// Makes new inputs from the seeds. It holds references, so both lists must outlive it, and the
// corpus must not be empty because pick() indexes it unchecked.
class Mutator
{
public:
    Mutator(quint64 seed, const QByteArrayList &corpus, const QByteArrayList &dictionary)
        : m_random(seed), m_corpus(corpus), m_dictionary(dictionary)
    {}

    QByteArray next()
    {
        // A copy, so the seed itself stays unchanged. It takes 1 to 8 mutations, and the result is
        // cut to 65536 bytes because the insertions can make it grow.
        QByteArray data = pick(m_corpus);
        const int steps = 1 + below(8);
        for (int i = 0; i < steps; ++i)
            mutate(data);
        return data.left(1 << 16);
    }

private:
    // A plain remainder of the generator's output gives the same numbers for the same seed with
    // any standard library, which the standard distributions do not promise.
    int below(int n) { return n <= 0 ? 0 : static_cast<int>(m_random() % static_cast<quint64>(n)); }
    const QByteArray &pick(const QByteArrayList &list) { return list[below(int(list.size()))]; }

    void mutate(QByteArray &data)
    {
        static const QByteArrayList numbers = {"0",
                                               "-1",
                                               "1",
                                               "2",
                                               "3",
                                               "4",
                                               "7",
                                               "255",
                                               "65535",
                                               "2147483647",
                                               "2147483648",
                                               "-2147483649",
                                               "9223372036854775808",
                                               "1e300",
                                               "-1e300",
                                               "1.5",
                                               "NaN",
                                               "00000000000000000000001"};
        // The position runs from 0 to the size inclusive, so an insertion can also append, and
        // empty data gives 0.
        const int at = below(int(data.size()) + 1);
        switch (below(9)) {
        case 0: // flip a bit
            if (!data.isEmpty())
                data[below(int(data.size()))] ^= char(1 << below(8));
            break;
        case 1: // any byte
            if (!data.isEmpty())
                data[below(int(data.size()))] = char(below(256));
            break;
        case 2:
            data.insert(at, char(below(256)));
            break;
        case 3: // a range goes
            data.remove(at, 1 + below(16));
            break;
        case 4: // a range twice
            data.insert(at, data.mid(at, 1 + below(32)));
            break;
        case 5:
            if (!m_dictionary.isEmpty())
                data.insert(at, pick(m_dictionary));
            break;
        case 6:
            data.insert(at, pick(numbers));
            break;
        case 7: // the tail of another seed
        {
            const QByteArray &other = pick(m_corpus);
            // With data "ring 1" cut at 5 and "busy 0" taken from 5, the result is "ring 0".
            data = data.left(at) + other.mid(below(int(other.size()) + 1));
            break;
        }
        default:
            // Position 0 leaves an empty input, so targets must accept one.
            data.truncate(at);
            break;
        }
    }

    std::mt19937_64 m_random;
    const QByteArrayList &m_corpus;
    const QByteArrayList &m_dictionary;
};

int usage()
{
    std::fputs("usage: fuzz_x CORPUS_FOLDER [--iterations N] [--seconds S] [--seed N] | --input FILE\n",
               stderr);
    return 2;
}

} // namespace

void fail(const QString &what)
{
    std::fprintf(stderr, "fuzz %s: %s\ninput: \"%s\"\n", current ? qPrintable(current->name) : "",
                 qPrintable(what), escaped(currentInput).constData());
    keep(currentInput);
    std::fflush(stderr);
    // Leaves at once, without destructors or exit handlers, so a target in a bad state cannot
    // crash again on the way out. This is why stderr is flushed first.
    std::_Exit(1);
}

int runFuzzer(int argc, char **argv, const Target &target)
{
    current = &target;
    // SIGABRT is in the list so that a failed assert or std::terminate also reports its input.
    for (int signal : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT})
        std::signal(signal, crashed);
    QStringList args;
    for (int i = 1; i < argc; ++i)
        args << QString::fromLocal8Bit(argv[i]);
    if (args.size() == 2 && args[0] == QLatin1String("--input")) {
        QFile file(args[1]);
        if (!file.open(QIODevice::ReadOnly))
            return usage();
        runOne(target, file.readAll());
        std::puts("fuzz: the input passed");
        return 0;
    }
    if (args.isEmpty())
        return usage();
    long iterations = 1000;
    int seconds = 0;
    quint64 seed = 1;
    // Options come in pairs after the folder. An unknown name leaves ok false, just as an
    // unreadable number does, and both end in the usage text.
    for (int i = 1; i + 1 < args.size(); i += 2) {
        bool ok = false;
        if (args[i] == QLatin1String("--iterations"))
            iterations = args[i + 1].toLong(&ok);
        else if (args[i] == QLatin1String("--seconds"))
            seconds = args[i + 1].toInt(&ok);
        else if (args[i] == QLatin1String("--seed"))
            seed = args[i + 1].toULongLong(&ok);
        if (!ok)
            return usage();
    }
    QByteArrayList corpus;
    const QDir folder(args[0]);
    // Sorting by name fixes the order of the corpus, and with it which seed a random index picks,
    // so a run can be repeated.
    for (const QString &name : folder.entryList(QDir::Files, QDir::Name)) {
        QFile file(folder.filePath(name));
        if (file.open(QIODevice::ReadOnly))
            corpus << file.readAll();
    }
    if (corpus.isEmpty()) {
        std::fprintf(stderr, "fuzz %s: no seed in %s\n", qPrintable(target.name), qPrintable(args[0]));
        return 2;
    }
    // The seeds run unchanged first, so a failure on a known input shows before any mutation.
    for (const QByteArray &input : corpus)
        runOne(target, input);
    Mutator mutator(seed, corpus, target.dictionary);
    // The time starts after the seeds have run. The cast comes before the multiplication, as
    // 3000000 seconds in milliseconds would overflow an int.
    const QDeadlineTimer deadline(qint64(seconds) * 1000);
    long done = 0;
    // A positive number of seconds replaces the iteration count. The clock is read only between
    // runs, so a slow input finishes first.
    for (; seconds > 0 ? !deadline.hasExpired() : done < iterations; ++done)
        runOne(target, mutator.next());
    std::printf("fuzz %s: %zu seeds and %ld mutations passed\n", qPrintable(target.name),
                size_t(corpus.size()), done);
    return 0;
}

} // namespace morvane::fuzz
