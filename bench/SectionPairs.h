#pragma once

// The paired runs of the section benchmarks: each round opens the section's list, then the same
// dataset bare with its own text and values; the first round warms both and is not counted.
#include "DataGrid.h"
#include "DataSet.h"

#include <QApplication>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <vector>

namespace morvane::bench {

inline double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

inline double seconds(const std::function<void()> &work)
{
    const auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

struct SectionPair
{
    double section = 0;
    double bare = 0;
};

struct SectionPairs
{
    double section = 0; // medians of the counted rounds
    double bare = 0;
    double ratio = 0;
};

inline SectionPairs timePairs(int pairs, const std::function<SectionPair()> &round)
{
    std::vector<double> section, bare, ratio;
    for (int i = 0; i <= pairs; ++i) {
        const SectionPair p = round();
        if (i == 0)
            continue; // both warm
        section.push_back(p.section);
        bare.push_back(p.bare);
        ratio.push_back(p.section / p.bare);
    }
    return {median(section), median(bare), median(ratio)};
}

struct BareOpen
{
    double seconds = 0;
    int rows = 0;
};

// Times reopening the grid's dataset bare with the text and values the section gave it, the grid
// taken off it meanwhile. Once the grid is back, what it has to lay out and paint is done here,
// not billed to the next round's section open.
inline BareOpen reopenBare(grid::DataGrid &grid, db::DataSet &data,
                           const std::function<void(db::DataSet &)> &open,
                           const std::function<void(db::DataSet &)> &afterClose = {})
{
    const QString sql = data.sql();
    const db::Params params = data.params();
    grid.setDataSet(nullptr);
    data.close();
    if (afterClose)
        afterClose(data);
    const double b = seconds([&] {
        data.setSql(sql);
        data.clearParams();
        for (auto it = params.begin(); it != params.end(); ++it)
            data.setParam(it.key(), it.value());
        open(data);
    });
    const int rows = data.recordCount();
    grid.setDataSet(&data);
    QApplication::processEvents();
    return {b, rows};
}

inline void printPairs(const char *bareCaption, const SectionPairs &m, int rows, int bareRows)
{
    const char *sectionCaption = "section list and grid:";
    const char *ratioCaption = "median ratio of pairs:";
    const int width = int(std::max(std::strlen(sectionCaption), std::strlen(bareCaption))) + 2;
    std::printf("  %-*s%8.2f ms  (%d rows)\n", width, sectionCaption, m.section * 1000, rows);
    std::printf("  %-*s%8.2f ms  (%d rows)\n", width, bareCaption, m.bare * 1000, bareRows);
    std::printf("  %-*s%8.2f  (goal: at most 1.3)\n", width, ratioCaption, m.ratio);
}

} // namespace morvane::bench
