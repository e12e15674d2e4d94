/*
 * Hands out piece numbers from a shared counter to a pool of threads, while the calling thread
 * takes the finished pieces strictly by number. One mutex guards the counter, the done flags, the
 * failures and the stop flag. One condition variable serves both sides: workers waiting for room
 * and the caller waiting for its next piece. The workers refer to local variables of RunInOrder,
 * so it stops and joins them before it returns or rethrows.
 */
#include "calib/measure/ordered_work.h"

#include <sched.h>

#include <algorithm>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

namespace lensfit {

int Processors() {
    cpu_set_t set;
    CPU_ZERO(&set);
    int n = 0;
    if (sched_getaffinity(0, sizeof set, &set) == 0)
        n = CPU_COUNT(&set);
    // hardware_concurrency may return 0 when the number is not known; the clamp below lifts that
    // to 1.
    if (n <= 0)
        n = int(std::thread::hardware_concurrency());
    return std::clamp(n, 1, 16);
}

int WorkerThreads(int count) {
    return std::max(1, std::min(Processors(), count));
}

namespace {

bool OneByOne(int count, const std::function<void(int, int)>& work,
              const std::function<bool(int)>& take) {
    for (int i = 0; i < count; ++i) {
        work(0, i);
        if (!take(i))
            return false;
    }
    return true;
}

}  // namespace

bool RunInOrder(int count, int threads, int ahead, const std::function<void(int, int)>& work,
                const std::function<bool(int)>& take) {
    if (count <= 0)
        return true;
    threads = std::min(threads > 0 ? threads : WorkerThreads(count), count);
    if (threads <= 1)
        return OneByOne(count, work, take);

    std::mutex mutex;
    std::condition_variable changed;
    std::vector<char> done(static_cast<size_t>(count), 0);
    std::vector<std::exception_ptr> failures(static_cast<size_t>(count));
    int next = 0, taken = 0;
    bool stop = false;
    auto worker = [&](int id) {
        for (;;) {
            int i = 0;
            {
                std::unique_lock<std::mutex> lock(mutex);
                // With ahead 4 and taken 2, pieces up to number 5 may start; piece 6 waits until
                // piece 2 has been taken.
                changed.wait(lock, [&] {
                    return stop || next >= count || ahead <= 0 || next < taken + ahead;
                });
                if (stop || next >= count)
                    return;
                i = next++;
            }
            std::exception_ptr failure;
            try {
                work(id, i);
            } catch (...) {
                // An exception leaving a thread's function would end the program, so it is kept
                // and rethrown on the calling thread when its piece comes up.
                failure = std::current_exception();
            }
            {
                std::lock_guard<std::mutex> lock(mutex);
                done[static_cast<size_t>(i)] = 1;
                failures[static_cast<size_t>(i)] = failure;
            }
            // Wakes all waiters, as a single wake-up could reach another worker instead of the
            // caller.
            changed.notify_all();
        }
    };
    std::vector<std::thread> pool;
    try {
        for (int t = 0; t < threads; ++t)
            pool.emplace_back(worker, t);
    } catch (const std::system_error&) {
        // Fewer threads than asked: those that started share the work.
    }
    if (pool.empty())
        return OneByOne(count, work, take);

    bool completed = true;
    std::exception_ptr failure;
    for (int i = 0; i < count; ++i) {
        {
            std::unique_lock<std::mutex> lock(mutex);
            changed.wait(lock, [&] { return done[static_cast<size_t>(i)] != 0; });
            failure = failures[static_cast<size_t>(i)];
        }
        bool goOn = false;
        if (!failure) {
            try {
                goOn = take(i);
            } catch (...) {
                failure = std::current_exception();
            }
        }
        if (!goOn) {
            completed = false;
            break;
        }
        {
            std::lock_guard<std::mutex> lock(mutex);
            taken = i + 1;
        }
        if (ahead > 0)
            changed.notify_all();
    }
    {
        std::lock_guard<std::mutex> lock(mutex);
        // Set under the mutex, so that a worker between testing its condition and going to sleep
        // cannot miss the change.
        stop = true;
    }
    changed.notify_all();
    for (std::thread& t : pool)
        t.join();
    if (failure)
        std::rethrow_exception(failure);
    return completed;
}

}  // namespace lensfit
