// The pool of threads the batches run on: every index once, whatever the count, work handed out
// while the caller goes on, and an error carried back to the caller.
#include "common/parallel_for.h"
#include "common/usable_cpus.h"

#include <sched.h>

#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <vector>

namespace orbela {
namespace {

// Taken one at a time and in blocks: a block larger than the count, one that does not divide it.
TEST(ParallelFor, RunsEveryIndexExactlyOnce)
{
    ParallelFor pool(4);
    for (const std::size_t grain : {0, 1, 7, 64, 20000})
        for (const std::size_t n :
             {std::size_t(0), std::size_t(1), std::size_t(3), std::size_t(10007)}) {
            SCOPED_TRACE(testing::Message() << n << " in blocks of " << grain);
            std::vector<std::atomic<int>> runs(n);
            pool.run(
                n, [&](std::size_t i) { ++runs[i]; }, grain);
            for (std::size_t i = 0; i < n; ++i)
                ASSERT_EQ(runs[i].load(), 1) << i;
        }
}

TEST(ParallelFor, StartReturnsAtOnceAndWaitForTheWork)
{
    ParallelFor pool(2);
    std::atomic<bool> release {false};
    std::atomic<int> done {0};
    pool.start(2, [&](std::size_t) {
        while (!release)
            std::this_thread::yield();
        ++done;
    });
    EXPECT_EQ(done.load(), 0); // still held: start() did not wait for it
    release = true;
    pool.wait();
    EXPECT_EQ(done.load(), 2);
}

TEST(ParallelFor, AnErrorReachesTheCallerAndThePoolGoesOn)
{
    ParallelFor pool(3);
    std::atomic<int> ran {0};
    EXPECT_THROW(pool.run(100,
                          [&](std::size_t i) {
                              ++ran;
                              if (i == 42)
                                  throw std::runtime_error("row 42");
                          }),
                 std::runtime_error);
    EXPECT_EQ(ran.load(), 100) << "the other rows still ran";
    int after = 0;
    pool.run(1, [&](std::size_t) { ++after; });
    EXPECT_EQ(after, 1);
}

// Several errors: the caller gets the first index's, whatever came after. One thread takes the
// indices in order, so item 3 throws before item 7.
TEST(ParallelFor, OfSeveralErrorsTheCallerGetsTheFirst)
{
    ParallelFor pool(1);
    std::vector<int> ran;
    try {
        pool.run(10, [&](std::size_t i) {
            ran.push_back(static_cast<int>(i));
            if (i == 3)
                throw std::runtime_error("item 3");
            if (i == 7)
                throw std::invalid_argument("item 7");
        });
        ADD_FAILURE() << "no error reached the caller";
    } catch (const std::invalid_argument &error) {
        ADD_FAILURE() << "the later error reached the caller: " << error.what();
    } catch (const std::runtime_error &error) {
        EXPECT_STREQ(error.what(), "item 3");
    }
    EXPECT_EQ(ran, (std::vector<int> {0, 1, 2, 3, 4, 5, 6, 7, 8, 9})) << "every item still ran";
    // The error is the caller's once: the next run starts with none.
    EXPECT_NO_THROW(pool.run(2, [](std::size_t) {}));
}

} // namespace
} // namespace orbela

namespace orbela {
namespace {

// Pinned to one CPU (taskset -c 0), the pool starts one worker, not one a core of the machine.
TEST(UsableCpus, ThePoolIsSizedByTheAffinityMask)
{
    cpu_set_t before;
    ASSERT_EQ(sched_getaffinity(0, sizeof before, &before), 0);
    cpu_set_t one;
    CPU_ZERO(&one);
    for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu)
        if (CPU_ISSET(cpu, &before)) {
            CPU_SET(cpu, &one);
            break;
        }
    ASSERT_EQ(sched_setaffinity(0, sizeof one, &one), 0);
    const unsigned pinned = usableCpus();
    const std::size_t threads = ParallelFor().threads();
    ASSERT_EQ(sched_setaffinity(0, sizeof before, &before), 0);
    EXPECT_EQ(pinned, 1u);
    EXPECT_EQ(threads, 1u);
    EXPECT_EQ(usableCpus() <= static_cast<unsigned>(CPU_COUNT(&before)), true);
}

TEST(UsableCpus, ACgroupQuotaCountsItsWholeCpus)
{
    const struct
    {
        const char *text;
        std::optional<unsigned> cpus;
    } cases[] = {
        {"max 100000", std::nullopt}, {"150000 100000", 2u},      {"200000 100000", 2u},
        {"50000 100000", 1u},         {"1 100000", 1u},           {"", std::nullopt},
        {"abc 100000", std::nullopt}, {"100000 0", std::nullopt}, {"-5 100000", std::nullopt},
    };
    for (const auto &c : cases)
        EXPECT_EQ(cpuQuotaOf(c.text), c.cpus) << c.text;
}

} // namespace
} // namespace orbela
