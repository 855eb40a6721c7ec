// The allocator's arenas at start-up: however many threads allocate at once, they share a few
// arenas, so that what one of them freed is not kept for it alone.
#include "platform/AllocatorArenas.h"

#include <QTest>

#include <barrier>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <vector>

#include <malloc.h>

namespace {

// The allocator's arenas, as malloc_info lists them.
int arenaCount()
{
    char *text = nullptr;
    size_t size = 0;
    FILE *out = open_memstream(&text, &size);
    if (!out)
        return -1;
    malloc_info(0, out);
    std::fclose(out);
    const int count = int(QByteArray(text, qsizetype(size)).count("<heap nr="));
    std::free(text);
    return count;
}

} // namespace

class TestAllocatorArenas : public QObject {
    Q_OBJECT
private slots:
    void threadsShareFewArenas();
};

// Twelve threads that each hold memory at the same time, as the views' readers, the scans and the
// downloads do, leave no more arenas than the limit.
void TestAllocatorArenas::threadsShareFewArenas()
{
    limitAllocatorArenas();
    constexpr int Threads = 12;
    std::barrier allHold(Threads);
    std::vector<std::thread> threads;
    for (int t = 0; t < Threads; ++t)
        threads.emplace_back([&allHold] {
            std::vector<void *> blocks;
            for (int i = 0; i < 256; ++i)
                blocks.push_back(std::malloc(1000));
            allHold.arrive_and_wait(); // every thread holds its blocks at once
            for (void *block : blocks)
                std::free(block);
        });
    for (std::thread &thread : threads)
        thread.join();
    const int arenas = arenaCount();
    QVERIFY2(arenas >= 1 && arenas <= allocatorArenas, qPrintable(QString::number(arenas)));
}

QTEST_GUILESS_MAIN(TestAllocatorArenas)
#include "tst_allocatorarenas.moc"
