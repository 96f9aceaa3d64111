#include "processmemory.h"

#include <QFile>
#include <QTest>

#include <cstdlib>
#include <cstring>
#include <vector>

#include <dlfcn.h>
#include <unistd.h>

// The serving processes' allocator: what an answer frees stays mapped for the next one,
// and only what exceeds the bound is handed back.
class TestProcessMemory : public QObject
{
    Q_OBJECT

    static qint64 residentBytes()
    {
        QFile statm(QStringLiteral("/proc/self/statm"));
        if (!statm.open(QIODevice::ReadOnly))
            return -1;
        return statm.readAll().split(' ').value(1).toLongLong() * sysconf(_SC_PAGESIZE);
    }

private slots:
    void freedAnswersStayMappedUntilBeyondTheBound()
    {
        if (!dlsym(RTLD_DEFAULT, "mallctl"))
            QSKIP("this build allocates through the C library (sanitizers)");
        constexpr qint64 kMiB = 1024 * 1024;
        ReleaseFreedMemoryBeyond(0);  // start from nothing kept
        const qint64 before = residentBytes();
        {
            // As a large answer does: several blocks, each written in full, then freed.
            std::vector<void *> blocks;
            for (int i = 0; i < 4; ++i) {
                blocks.push_back(std::malloc(64 * kMiB));
                QVERIFY(blocks.back());
                std::memset(blocks.back(), i + 1, 64 * kMiB);
            }
            for (void *b : blocks)
                std::free(b);
        }
        QVERIFY2(residentBytes() - before >= 200 * kMiB, "freed pages were handed back at once");

        QCOMPARE(ReleaseFreedMemoryBeyond(kKeptFreeBytes), 0);  // under the bound: kept
        QVERIFY(residentBytes() - before >= 200 * kMiB);

        const qint64 released = ReleaseFreedMemoryBeyond(16 * kMiB);
        QVERIFY2(released >= 200 * kMiB, qPrintable(QString::number(released)));
        QVERIFY(residentBytes() - before < 64 * kMiB);
        QCOMPARE(ReleaseFreedMemoryBeyond(16 * kMiB), 0);
    }
};

QTEST_GUILESS_MAIN(TestProcessMemory)
#include "tst_processmemory.moc"
