#pragma once

#include <QThread>
#include <QtGlobal>
#include <algorithm>
#include <condition_variable>
#include <exception>
#include <functional>
#include <malloc.h>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

// Makes the items 0 to count - 1 of a list on several threads at once and hands them out in
// their order, each once: a slow item holds back only those after it. At most `ahead` items
// wait made and untaken, so memory stays bounded whatever the count. An item whose making
// threw throws where it is taken, so a failure is met where making them one after another
// would meet it, and the items before it are still handed out. The work for one item must not
// touch what the work for another touches.
template <typename T> class ReadAhead
{
public:
    ReadAhead(qsizetype count, int threads, qsizetype ahead, std::function<T(qsizetype)> work)
        : m_count(count)
        , m_ahead(std::max<qsizetype>(ahead, 1))
        , m_work(std::move(work))
        , m_slots(size_t(m_ahead))
    {
        const qsizetype started = std::min<qsizetype>(std::max(threads, 1), count);
        try {
            for (qsizetype i = 0; i < started; ++i)
                m_threads.emplace_back([this] { makeItems(); });
        } catch (...) {
            stop();
            throw;
        }
    }

    // Lets every thread end the item it is making, and none start another. What the threads
    // freed stays in memory pools of their own, of no use to the thread that goes on: it goes
    // back to the system, so that what comes next starts from as little memory as it did
    // before them.
    ~ReadAhead()
    {
        stop();
        malloc_trim(0);
    }

    ReadAhead(const ReadAhead &) = delete;
    ReadAhead &operator=(const ReadAhead &) = delete;

    // The next item in order; waits until it is made. Call it at most count times.
    T take()
    {
        std::unique_lock lock(m_mutex);
        Slot &slot = m_slots.at(size_t(m_taken % m_ahead));
        m_made.wait(lock, [&] { return slot.made; });
        Slot item = std::move(slot);
        slot = Slot();
        ++m_taken;
        lock.unlock();
        m_room.notify_one(); // one more item may be made
        if (item.failure)
            std::rethrow_exception(item.failure);
        return std::move(*item.value);
    }

private:
    struct Slot
    {
        bool made = false;
        std::optional<T> value;
        std::exception_ptr failure;
    };

    void makeItems()
    {
        std::unique_lock lock(m_mutex);
        for (;;) {
            m_room.wait(lock,
                [&] { return m_stopping || m_next == m_count || m_next < m_taken + m_ahead; });
            if (m_stopping || m_next == m_count)
                return;
            const qsizetype index = m_next++;
            lock.unlock();
            Slot item;
            try {
                item.value.emplace(m_work(index));
            } catch (...) {
                item.failure = std::current_exception();
            }
            item.made = true;
            lock.lock();
            m_slots.at(size_t(index % m_ahead)) = std::move(item);
            m_made.notify_one(); // the one taker
        }
    }

    void stop()
    {
        {
            const std::lock_guard lock(m_mutex);
            m_stopping = true;
        }
        m_room.notify_all();
        for (std::thread &thread : m_threads)
            thread.join();
        m_threads.clear();
    }

    const qsizetype m_count;
    const qsizetype m_ahead;
    const std::function<T(qsizetype)> m_work;
    std::vector<Slot> m_slots; // item i waits in slot i % m_ahead
    qsizetype m_next = 0; // the first item that no thread has started
    qsizetype m_taken = 0; // the items handed out
    bool m_stopping = false;
    std::mutex m_mutex;
    std::condition_variable m_made; // an item was made; the taker waits on it
    std::condition_variable m_room; // an item may be started, or the threads stop
    std::vector<std::thread> m_threads;
};

// Reading and checking test files keeps a few cores busy; more would mostly wait on the
// writer or the disk, on a machine that others share.
inline int readerThreads()
{
    return std::clamp(QThread::idealThreadCount(), 1, 4);
}
