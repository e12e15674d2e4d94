// Independent pieces of work on worker threads whose results the calling thread takes in
// their fixed order: the measurement's per-target searches and the recognition's rows. The
// result is the one a single pass gives, progress and Cancel stay on the calling thread,
// and a Cancel leaves every piece after the last one taken as it was.
#pragma once

#include <functional>

namespace lensfit {

// work(worker, i) for i in [0, count) on up to `threads` threads (0: one a processor),
// worker in [0, threads) naming the thread, so each can keep buffers of its own; take(i)
// on the calling thread for i = 0, 1, ... as soon as work(i) is done, and nothing more once
// it returns false. No piece starts more than `ahead` places beyond the last one taken (0:
// no bound), so results can live in a ring of that many slots. Without threads to be had
// the calling thread does the work itself, one piece before each take.
// Returns false when a take stopped the run.
bool RunInOrder(int count, int threads, int ahead, const std::function<void(int, int)>& work,
                const std::function<bool(int)>& take);

// The processors this thread may run on (a process held to some keeps to them), at most 16.
int Processors();
// The threads RunInOrder uses for `count` pieces when asked for 0.
int WorkerThreads(int count);

}  // namespace lensfit
