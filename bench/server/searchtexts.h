#pragma once

#include "demogenerator.h"
#include "searchtext.h"
#include "storage.h"

#include <QElapsedTimer>
#include <QStringList>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

// What the stock search benchmarks share: the texts a dealer types, cut from the
// catalogue's own names and codes, and the timing of several runs over them.
namespace SearchTexts {

// Fills a new catalogue with the demo data and `items` stock items, saying how long it took.
inline void seedCatalogue(Storage &storage, int items)
{
    QElapsedTimer seed;
    seed.start();
    DemoGenerator::Options options;
    options.stockItems = items;
    DemoGenerator(storage, options).run();
    std::printf("seeded %d items in %.1f s\n", items, seed.elapsed() / 1000.0);
}

struct Figures
{
    double median = 0, p99 = 0;
};

// Texts of `length` characters, every other one from a name or a code of the first items.
inline QStringList cut(Storage &storage, int length)
{
    QStringList names, codes;
    for (int id = 1; id <= 400; id += 7) {
        const auto s = storage.stock(id);
        if (!s)
            continue;
        names << SearchText::compact(s->name);
        codes << SearchText::compact(s->code);
    }
    QStringList terms;
    for (int i = 0; i < names.size(); ++i)
        terms << (i % 2 ? codes[i] : names[i]).mid(i % 3, length);
    return terms;
}

// Times each run on every term, three rounds. The runs take turns term by term, so a slow
// spell of the machine falls on all of them alike.
inline std::vector<Figures> measure(const QStringList &terms,
                                    const std::vector<std::function<void(const QString &)>> &runs)
{
    std::vector<std::vector<double>> ms(runs.size());
    for (int round = 0; round < 3; ++round)
        for (const QString &t : terms)
            for (size_t r = 0; r < runs.size(); ++r) {
                QElapsedTimer timer;
                timer.start();
                runs[r](t);
                ms[r].push_back(timer.nsecsElapsed() / 1e6);
            }
    std::vector<Figures> out;
    for (auto &m : ms) {
        std::sort(m.begin(), m.end());
        out.push_back({m[m.size() / 2], m[std::min(m.size() - 1, size_t(m.size() * 0.99))]});
    }
    return out;
}

}  // namespace SearchTexts
