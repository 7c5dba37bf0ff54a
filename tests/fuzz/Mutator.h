#pragma once

#include <QByteArray>
#include <QString>

#include <random>
#include <vector>

namespace morvane::fuzz {

// Byte-level mutations of a seed corpus, reproducible from a fixed seed. The tests run a few
// thousand inputs per reader; MORVANE_FUZZ_ITERATIONS runs more by hand, MORVANE_FUZZ_SEED others.
class Mutator
{
public:
    Mutator(std::vector<QByteArray> seeds, std::vector<QByteArray> tokens);

    QByteArray next();
    // The input last returned, for a failure message.
    const QByteArray &last() const { return m_last; }

private:
    std::size_t below(std::size_t n);
    void mutate(QByteArray &data);

    std::vector<QByteArray> m_seeds;
    std::vector<QByteArray> m_tokens;
    std::mt19937 m_random;
    QByteArray m_last;
};

// The files of a corpus folder (tests/fuzz/corpus/NAME), sorted by name; none is an error.
std::vector<QByteArray> corpus(const char *name);

// How many inputs a harness tries: `standard`, or MORVANE_FUZZ_ITERATIONS.
int iterations(int standard);

// The input as printable text for a failure message.
std::string shown(const QByteArray &input);

} // namespace morvane::fuzz
