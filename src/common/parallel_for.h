#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace orbela {

// A pool of threads, one a CPU the process may use (usableCpus), that runs `work(i)` for every i in
// [0, n): start() hands the work out and returns at once, so the caller can read the next rows
// meanwhile; wait() returns when every i is done, rethrowing the first error a call threw (the
// others still ran). Each i is taken by exactly one thread, in no fixed order: work(i) writes its
// own result slot.
class ParallelFor
{
public:
    // `threads` 0: one a CPU the process may use.
    explicit ParallelFor(unsigned threads = 0);
    ~ParallelFor();
    ParallelFor(const ParallelFor &) = delete;
    ParallelFor &operator=(const ParallelFor &) = delete;

    // A thread takes `grain` consecutive indices at a time (the last ones fewer): where work(i)
    // takes a microsecond, a grain of one would have the threads queue on the next index.
    void start(std::size_t n, std::function<void(std::size_t)> work, std::size_t grain = 1);
    void wait();
    // start() and wait().
    void run(std::size_t n, std::function<void(std::size_t)> work, std::size_t grain = 1);

    std::size_t threads() const { return m_threads.size(); }

private:
    void serve();

    std::vector<std::thread> m_threads;
    std::mutex m_lock;
    std::condition_variable m_wake, m_finished;
    std::function<void(std::size_t)> m_work;
    std::size_t m_count = 0;
    std::size_t m_grain = 1;
    std::atomic<std::size_t> m_next {0};
    std::size_t m_busy = 0; // threads still on the current work
    unsigned m_generation = 0;
    bool m_stopping = false;
    std::exception_ptr m_error;
};

} // namespace orbela
