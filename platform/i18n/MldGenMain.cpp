// Build tool: merges the message tables of every folder into the program's dictionary file.
// Usage: morvane_mldgen OUTPUT TABLE...
#include "MessageTable.h"

#include <QCoreApplication>
#include <QStringList>

#include <cstdio>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments();
    args.removeFirst();
    if (args.isEmpty()) {
        std::fputs("usage: morvane_mldgen OUTPUT [TABLE...]\n", stderr);
        return 2;
    }
    const QString output = args.takeFirst();
    const morvane::i18n::TableResult merged = morvane::i18n::mergeMessageTables(args);
    if (!merged.ok()) {
        for (const QString &e : merged.errors)
            std::fprintf(stderr, "morvane_mldgen: %s\n", e.toLocal8Bit().constData());
        return 1;
    }
    QString error;
    if (!morvane::i18n::writeDictionary(merged.table, output, &error)) {
        std::fprintf(stderr, "morvane_mldgen: %s\n", error.toLocal8Bit().constData());
        return 1;
    }
    return 0;
}
