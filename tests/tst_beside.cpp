// Work on a thread beside the caller's: its result and its failure reach the taker, and the
// thread runs off the processor that the caller ran on, where the caller may run on more
// than one.

#include "common/beside.h"

#include <QTest>
#include <pthread.h>
#include <sched.h>
#include <stdexcept>

namespace {

cpu_set_t processorsOf(pthread_t thread)
{
    cpu_set_t set;
    CPU_ZERO(&set);
    if (pthread_getaffinity_np(thread, sizeof set, &set) != 0)
        qFatal("cannot read a thread's processors");
    return set;
}

// Keeps the calling thread on the given processors for as long as it lives.
class PinnedCaller
{
public:
    explicit PinnedCaller(const QList<int> &processors)
        : m_before(processorsOf(pthread_self()))
    {
        cpu_set_t set;
        CPU_ZERO(&set);
        for (int p : processors)
            CPU_SET(p, &set);
        if (pthread_setaffinity_np(pthread_self(), sizeof set, &set) != 0)
            qFatal("cannot pin the test's thread");
    }
    ~PinnedCaller() { pthread_setaffinity_np(pthread_self(), sizeof m_before, &m_before); }

private:
    cpu_set_t m_before;
};

// The processors that the work's thread may run on, read once it has been moved.
cpu_set_t workersProcessors()
{
    std::promise<void> started;
    std::shared_future<void> moved = started.get_future().share();
    Beside<cpu_set_t> work([moved] {
        moved.wait();
        return processorsOf(pthread_self());
    });
    started.set_value();
    return work.take();
}

QList<int> allowedProcessors()
{
    const cpu_set_t set = processorsOf(pthread_self());
    QList<int> processors;
    for (int p = 0; p < CPU_SETSIZE; ++p)
        if (CPU_ISSET(p, &set))
            processors << p;
    return processors;
}

} // namespace

class TestBeside : public QObject
{
    Q_OBJECT

private slots:
    void resultAndFailureReachTheTaker();
    void runsOffTheCallersProcessor();
    void staysWhereTheCallerMayOnlyRun();
};

void TestBeside::resultAndFailureReachTheTaker()
{
    Beside<int> answer([] { return 42; });
    QCOMPARE(answer.take(), 42);
    answer.wait(); // once taken, waiting returns at once

    Beside<int> failing([]() -> int { throw std::runtime_error("the file is damaged"); });
    failing.wait();
    try {
        failing.take();
        QFAIL("the work's failure did not reach the taker");
    } catch (const std::runtime_error &error) {
        QCOMPARE(QByteArray(error.what()), QByteArray("the file is damaged"));
    }
}

void TestBeside::runsOffTheCallersProcessor()
{
    const QList<int> allowed = allowedProcessors();
    if (allowed.size() < 2)
        QSKIP("this machine lets the test run on one processor only");
    const PinnedCaller caller({ allowed.at(0), allowed.at(1) });
    const cpu_set_t worker = workersProcessors();
    // Moved off whichever of the two the caller was on: the other one is left.
    QCOMPARE(CPU_COUNT(&worker), 1);
    QVERIFY(CPU_ISSET(allowed.at(0), &worker) || CPU_ISSET(allowed.at(1), &worker));
}

void TestBeside::staysWhereTheCallerMayOnlyRun()
{
    const int only = allowedProcessors().constFirst();
    const PinnedCaller caller({ only });
    const cpu_set_t worker = workersProcessors();
    QCOMPARE(CPU_COUNT(&worker), 1);
    QVERIFY(CPU_ISSET(only, &worker));
}

QTEST_GUILESS_MAIN(TestBeside)
#include "tst_beside.moc"
