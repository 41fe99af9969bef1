#pragma once

#include <functional>
#include <future>
#include <thread>

// Moves a thread just started off the processor that the calling thread runs on, when the
// process may run on another. Left to itself the system may start it on the caller's processor,
// where it waits for the caller's turns: a start-up step meant to go on beside the caller
// would then go on after it, and hold it back besides.
void moveOffCallersProcessor(std::thread &thread);

// Work done on a thread of its own beside the thread that starts it. Its result, or what it
// threw, is taken once; the thread is joined when this goes.
template <typename Result> class Beside
{
public:
    explicit Beside(std::function<Result()> work)
    {
        std::packaged_task<Result()> task(std::move(work));
        m_result = task.get_future();
        m_thread = std::thread(std::move(task));
        moveOffCallersProcessor(m_thread);
    }
    ~Beside() { m_thread.join(); }
    Beside(const Beside &) = delete;
    Beside &operator=(const Beside &) = delete;

    // Waits for the work to end; at once when its result was taken.
    void wait() const
    {
        if (m_result.valid())
            m_result.wait();
    }
    // Waits for the work to end and gives its result, or throws what it threw.
    Result take() { return m_result.get(); }

private:
    std::future<Result> m_result;
    std::thread m_thread;
};
