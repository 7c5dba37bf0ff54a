/*
 * Makes damaged inputs by copying a random seed and applying one to four random edits to it.
 * next() picks the seed and calls mutate(), which draws its choices through below(); all draws
 * come from one generator, so an added or reordered draw changes every input after it. The free
 * functions load the seeds, set the number of runs and print an input that failed.
 */
#include "Mutator.h"

#include <QDir>
#include <QFile>

#include <stdexcept>

namespace morvane::fuzz {

Mutator::Mutator(std::vector<QByteArray> seeds, std::vector<QByteArray> tokens)
    : m_seeds(std::move(seeds)), m_tokens(std::move(tokens)),
      m_random(std::uint32_t(qEnvironmentVariableIntValue("MORVANE_FUZZ_SEED")) + 20261227u)
{
    // below(0) gives 0, so next() would index an empty list.
    if (m_seeds.empty())
        throw std::invalid_argument("a mutator needs at least one seed");
}

// The result lies in 0 to n - 1. Zero is handled apart because n - 1 would wrap to the largest
// size_t.
std::size_t Mutator::below(std::size_t n)
{
    return n == 0 ? 0 : std::uniform_int_distribution<std::size_t>(0, n - 1)(m_random);
}

void Mutator::mutate(QByteArray &data)
{
    const std::size_t size = std::size_t(data.size());
    switch (below(8)) {
    case 0: // flip a bit
        if (size)
            data[qsizetype(below(size))] ^= char(1 << below(8));
        break;
    case 1: // a random byte
        data.insert(qsizetype(below(size + 1)), char(below(256)));
        break;
    case 2: { // drop a run
        if (!size)
            break;
        const std::size_t at = below(size);
        // The run stays inside the data: with size 10 and at 7 it is 1 to 3 bytes long.
        data.remove(qsizetype(at), qsizetype(1 + below(std::min<std::size_t>(size - at, 16))));
        break;
    }
    case 3: { // repeat a run
        if (!size)
            break;
        const std::size_t at = below(size);
        const QByteArray run = data.mid(qsizetype(at), qsizetype(1 + below(32)));
        data.insert(qsizetype(below(size + 1)), run.repeated(qsizetype(1 + below(4))));
        break;
    }
    case 4: // a token of the format
    case 5:
        if (!m_tokens.empty())
            data.insert(qsizetype(below(size + 1)), m_tokens[below(m_tokens.size())]);
        break;
    case 6: { // splice in part of another seed
        const QByteArray &other = m_seeds[below(m_seeds.size())];
        const std::size_t at = below(std::size_t(other.size()));
        // Inserting at below(size + 1) allows the very end too. The part is 0 to 63 bytes and may
        // come from the same seed.
        data.insert(qsizetype(below(size + 1)), other.mid(qsizetype(at), qsizetype(below(64))));
        break;
    }
    default: // a number at its limits
        static const char *const numbers[] = {
            "0",     "-1", "65535", "32768", "-32769", "2147483648", "99999999999999999999",
            "1e300", "-0", "NaN"};
        data.insert(qsizetype(below(size + 1)), numbers[below(std::size(numbers))]);
        break;
    }
}

QByteArray Mutator::next()
{
    m_last = m_seeds[below(m_seeds.size())];
    const std::size_t rounds = 1 + below(4);
    for (std::size_t i = 0; i < rounds; ++i)
        mutate(m_last);
    if (m_last.size() > 64 * 1024)
        m_last.truncate(64 * 1024);
    return m_last;
}

std::vector<QByteArray> corpus(const char *name)
{
    const QDir dir(QStringLiteral(MORVANE_FUZZ_CORPUS "/") + QString::fromLatin1(name));
    std::vector<QByteArray> seeds;
    // Sorting keeps the seed numbers, and so the inputs, independent of the order in which the
    // file system lists the files.
    for (const QString &file : dir.entryList(QDir::Files, QDir::Name)) {
        QFile f(dir.filePath(file));
        if (!f.open(QIODevice::ReadOnly))
            throw std::runtime_error("cannot read the corpus file " + f.fileName().toStdString());
        seeds.push_back(f.readAll());
    }
    if (seeds.empty())
        throw std::runtime_error("empty corpus " + dir.path().toStdString());
    return seeds;
}

int iterations(int standard)
{
    const int n = qEnvironmentVariableIntValue("MORVANE_FUZZ_ITERATIONS");
    // An unset variable or one that is not a number reads as 0 and gives the standard count.
    return n > 0 ? n : standard;
}

std::string shown(const QByteArray &input)
{
    std::string out;
    for (const char c : input.left(400)) {
        const auto u = static_cast<unsigned char>(c);
        if (u >= 0x20 && u < 0x7f)
            out += c;
        else
            out += "\\x" + QByteArray::number(u, 16).rightJustified(2, '0').toStdString();
    }
    return out;
}

} // namespace morvane::fuzz
