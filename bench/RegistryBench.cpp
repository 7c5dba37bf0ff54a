// Reading a registry file whose one key holds 80,000 values, against the plainest read of the
// same file: its bytes parsed as JSON and every value's name, type and data taken once.
// Prints both times and their ratio.
#include "Registry.h"
#include "RegistryTree.h"

#include <QCoreApplication>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cstdio>

using namespace morvane::registry;

namespace {

// Writes a registry tree to a temporary JSON file and reads it back in two ways, each through
// bestSeconds. Both ways open the file anew in every run, so no run gains from objects an earlier
// one built. The exit code is 0 only if each way saw all 80,000 values; the ratio does not affect
// it.
constexpr int valueCount = 80'000;

// Keeps the fastest of five runs, since other load on the machine can only lengthen a run; 1e9 is
// merely a start that a real time undercuts.
template <typename F> double bestSeconds(F &&run)
{
    double best = 1e9;
    for (int i = 0; i < 5; ++i) {
        const auto start = std::chrono::steady_clock::now();
        run();
        best =
            std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    return best;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("registry.json"));

    RegistryKey root;
    RegistryKey &key = root.childOrNew(QStringLiteral("Software")).childOrNew(QStringLiteral("Many"));
    for (int i = 0; i < valueCount; ++i)
        key.values.push_back({QStringLiteral("Value%1").arg(i), QStringLiteral("text of value %1").arg(i)});
    {
        // The inner block closes the file, and so flushes it, before the first timed read.
        QFile out(file);
        if (!out.open(QIODevice::WriteOnly) || out.write(toJson(root)) < 0)
            return 1;
    }

    qsizetype seen = 0;
    const double registry = bestSeconds([&] {
        Registry reg(file);
        reg.openKey(QStringLiteral("\\Software\\Many"), false);
        seen = reg.valueNames().size();
    });
    qsizetype floorSeen = 0;
    const double floor = bestSeconds([&] {
        QFile in(file);
        if (!in.open(QIODevice::ReadOnly))
            return;
        const QJsonDocument doc = QJsonDocument::fromJson(in.readAll());
        // Follows root, Software and Many by index 0, as each level holds one key. A missing step
        // gives an empty array, so floorSeen would be 0 and the exit code 1.
        const QJsonArray values = doc.object()[QStringLiteral("root")][QStringLiteral("keys")][0]
                                              [QStringLiteral("keys")][0][QStringLiteral("values")]
                                                  .toArray();
        // Reset in each run, or five runs would add up to 400,000 and fail the final check.
        floorSeen = 0;
        for (const QJsonValue &v : values) {
            const QJsonObject o = v.toObject();
            floorSeen += !o.value(QStringLiteral("name")).toString().isEmpty() &&
                         o.value(QStringLiteral("type")).isString() &&
                         o.value(QStringLiteral("data")).isString();
        }
    });
    std::printf("registry read of %d values in one key: %.3f s (%lld values)\n", valueCount, registry,
                static_cast<long long>(seen));
    std::printf("floor (JSON parse and one pass over the values): %.3f s (%lld values)\n", floor,
                static_cast<long long>(floorSeen));
    std::printf("ratio: %.2f\n", registry / floor);
    return seen == valueCount && floorSeen == valueCount ? 0 : 1;
}
