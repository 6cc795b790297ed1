/*
 * Wakes a fixed set of threads for one batch of indices at a time. start() publishes the batch
 * under the lock and raises the generation; each thread in serve() notices it, takes chunks from a
 * shared counter and checks out, the last one waking wait(). The threads read work, count and
 * grain without the lock, so start() must follow the previous batch's wait().
 */
#include "common/parallel_for.h"

#include "common/usable_cpus.h"

#include <algorithm>
#include <utility>

namespace orbela {

ParallelFor::ParallelFor(unsigned threads)
{
    if (threads == 0)
        threads = usableCpus();
    for (unsigned i = 0; i < threads; ++i)
        m_threads.emplace_back([this] { serve(); });
}

ParallelFor::~ParallelFor()
{
    {
        const std::lock_guard lock(m_lock);
        m_stopping = true;
    }
    m_wake.notify_all();
    for (std::thread &thread : m_threads)
        thread.join();
}

void ParallelFor::start(std::size_t n, std::function<void(std::size_t)> work, std::size_t grain)
{
    {
        const std::lock_guard lock(m_lock);
        m_work = std::move(work);
        m_count = n;
        m_grain = std::max<std::size_t>(grain, 1);
        m_next = 0;
        // Counts threads, not indices: one that finds no index left still checks out, so none is
        // inside m_work once wait() returns.
        m_busy = m_threads.size();
        m_error = nullptr;
        ++m_generation;
    }
    m_wake.notify_all();
}

void ParallelFor::wait()
{
    std::unique_lock lock(m_lock);
    m_finished.wait(lock, [this] { return m_busy == 0; });
    if (m_error)
        std::rethrow_exception(std::exchange(m_error, nullptr));
}

void ParallelFor::run(std::size_t n, std::function<void(std::size_t)> work, std::size_t grain)
{
    start(n, std::move(work), grain);
    wait();
}

void ParallelFor::serve()
{
    unsigned seen = 0;
    for (;;) {
        {
            std::unique_lock lock(m_lock);
            m_wake.wait(lock, [&] { return m_stopping || m_generation != seen; });
            if (m_stopping)
                return;
            seen = m_generation;
        }
        // With n = 10 and a grain of 4 the chunks start at 0, 4 and 8, the last holding two
        // indices; a fetch of 12 ends the loop.
        for (std::size_t from = m_next.fetch_add(m_grain); from < m_count;
             from = m_next.fetch_add(m_grain)) {
            const std::size_t to = std::min(m_count, from + m_grain);
            for (std::size_t i = from; i < to; ++i) {
                try {
                    m_work(i);
                } catch (...) {
                    const std::lock_guard lock(m_lock);
                    if (!m_error)
                        m_error = std::current_exception();
                }
            }
        }
        const std::lock_guard lock(m_lock);
        if (--m_busy == 0)
            m_finished.notify_all();
    }
}

} // namespace orbela
