#pragma once

// A small mutation fuzzer for the readers of outside input. Each harness is a program that names
// its target; the test command runs it over its seed corpus and a fixed number of mutations of it,
// and by hand it runs as long as asked (best in a tree built with -DMORVANE_SANITIZE=ON):
//   fuzz_x CORPUS_FOLDER [--iterations N] [--seconds S] [--seed N]
//   fuzz_x --input FILE          runs one input, to see a failure again
// A target checks its own invariants and calls fail() when one breaks; an exception escaping it
// is a failure too. The failing input is printed and written to fuzz-failure-<name>.bin.
#include <QByteArray>
#include <QByteArrayList>
#include <QString>

#include <functional>

namespace morvane::fuzz {

struct Target
{
    QString name;
    QByteArrayList dictionary; // tokens of the format, inserted by the mutator
    std::function<void(const QByteArray &input)> run;
};

[[noreturn]] void fail(const QString &what);

int runFuzzer(int argc, char **argv, const Target &target);

} // namespace morvane::fuzz
