#include "app/endsignals.h"

#include "common/failure.h"

#include <QSocketNotifier>
#include <array>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <sys/socket.h>
#include <unistd.h>

namespace {

constexpr std::array caught { SIGTERM, SIGHUP };

// The pipe's two ends: [0] is read by the notifier, [1] written by the handler.
int pipeEnds[2] = { -1, -1 };
struct sigaction previous[caught.size()];

extern "C" void onEndSignal(int signal)
{
    // Only async-signal-safe calls here: one write, errno kept for the code it interrupted.
    const int savedErrno = errno;
    const unsigned char number = static_cast<unsigned char>(signal);
    [[maybe_unused]] const ssize_t written = ::write(pipeEnds[1], &number, 1);
    errno = savedErrno;
}

} // namespace

EndSignals::EndSignals(QObject *parent)
    : QObject(parent)
{
    if (pipeEnds[0] != -1)
        throw Failure(QStringLiteral("End signals are caught already"));
    // Non-blocking, so that a storm of signals never blocks the handler on a full pipe.
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, pipeEnds) != 0)
        throw Failure(QStringLiteral("Cannot make the pipe of end signals: %1")
                          .arg(QString::fromLocal8Bit(std::strerror(errno))));
    m_notifier = new QSocketNotifier(pipeEnds[0], QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, [this] { readSignal(); });
    struct sigaction action
    {
    };
    action.sa_handler = onEndSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (std::size_t i = 0; i < caught.size(); ++i)
        sigaction(caught[i], &action, &previous[i]);
}

EndSignals::~EndSignals()
{
    for (std::size_t i = 0; i < caught.size(); ++i)
        sigaction(caught[i], &previous[i], nullptr);
    delete m_notifier;
    for (int &end : pipeEnds) {
        ::close(end);
        end = -1;
    }
}

void EndSignals::endBy(int signal)
{
    std::signal(signal, SIG_DFL);
    std::raise(signal);
    std::_Exit(128 + signal); // only when the signal is blocked
}

void EndSignals::readSignal()
{
    unsigned char number = 0;
    if (::read(pipeEnds[0], &number, 1) == 1)
        emit received(number);
}
