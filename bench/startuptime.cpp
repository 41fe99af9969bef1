// Start-up time of several programs, each from its fork to the map of its first window on
// the X server (the MapNotify that the server sends to a client watching the root window),
// the programs run in turn, round after round, so that a change in the machine's load falls
// on all of them alike. Prints each program's median and its ratio to the first program's.
//   startuptime RUNS NAME DIR PROGRAM [NAME DIR PROGRAM ...]
// Each program starts in DIR with no arguments and is ended with SIGTERM once mapped. Needs
// an X server without a window manager (Xvfb), so that top-level windows are the root's
// children.
#include <xcb/xcb.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <memory>
#include <optional>
#include <poll.h>
#include <signal.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
constexpr int mapTimeoutMs = 20000;
// The peak memory is read this long after the map, so that what a program does once its
// window is up (the server's connection, counting the results) counts too.
constexpr int settleMs = 300;

struct Program
{
    std::string name;
    std::string dir;
    std::string path;
    std::vector<double> ms;
    long peakKb = 0;
};

[[noreturn]] void fail(const std::string &what)
{
    std::fprintf(stderr, "startuptime: %s\n", what.c_str());
    std::exit(1);
}

long peakMemoryKb(pid_t pid)
{
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("VmHWM:", 0) == 0)
            return std::strtol(line.c_str() + 6, nullptr, 10);
    return 0;
}

class MapWatch
{
public:
    MapWatch()
        : m_connection(xcb_connect(nullptr, nullptr))
    {
        if (xcb_connection_has_error(m_connection))
            fail("cannot connect to the X server");
        const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(m_connection)).data->root;
        const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
        xcb_request_check(m_connection,
            xcb_change_window_attributes_checked(m_connection, root, XCB_CW_EVENT_MASK, &mask));
    }
    ~MapWatch() { xcb_disconnect(m_connection); }

    // Forgets what earlier programs' windows did.
    void drain()
    {
        while (auto *event = xcb_poll_for_event(m_connection))
            std::free(event);
    }

    // Waits for the next top-level window to be mapped; nullopt when the child ends first
    // or the time runs out.
    std::optional<Clock::time_point> nextMap(pid_t child)
    {
        const auto deadline = Clock::now() + std::chrono::milliseconds(mapTimeoutMs);
        pollfd fd { xcb_get_file_descriptor(m_connection), POLLIN, 0 };
        while (Clock::now() < deadline) {
            while (auto *event = xcb_poll_for_event(m_connection)) {
                const bool mapped = (event->response_type & 0x7f) == XCB_MAP_NOTIFY
                    && !reinterpret_cast<xcb_map_notify_event_t *>(event)->override_redirect;
                std::free(event);
                if (mapped)
                    return Clock::now();
            }
            if (xcb_connection_has_error(m_connection))
                fail("lost the X server");
            int status = 0;
            if (waitpid(child, &status, WNOHANG) == child)
                return std::nullopt;
            poll(&fd, 1, 5);
        }
        return std::nullopt;
    }

private:
    xcb_connection_t *m_connection;
};

pid_t start(const Program &program)
{
    const pid_t pid = fork();
    if (pid < 0)
        fail(std::string("fork: ") + std::strerror(errno));
    if (pid == 0) {
        const int null = open("/dev/null", O_WRONLY);
        dup2(null, STDOUT_FILENO);
        dup2(null, STDERR_FILENO);
        if (chdir(program.dir.c_str()) != 0)
            _exit(126);
        execl(program.path.c_str(), program.path.c_str(), static_cast<char *>(nullptr));
        _exit(127);
    }
    return pid;
}

// One start of the program: milliseconds from the fork to the map.
double timeOneStart(MapWatch &watch, Program &program)
{
    watch.drain();
    const auto forked = Clock::now();
    const pid_t pid = start(program);
    const auto mapped = watch.nextMap(pid);
    if (!mapped) {
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
        fail(program.name + ": no window was mapped");
    }
    usleep(settleMs * 1000);
    program.peakKb = std::max(program.peakKb, peakMemoryKb(pid));
    kill(pid, SIGTERM);
    waitpid(pid, nullptr, 0);
    return std::chrono::duration<double, std::milli>(*mapped - forked).count();
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

} // namespace

int main(int argc, char *argv[])
{
    if (argc < 5 || (argc - 2) % 3 != 0)
        fail("usage: startuptime RUNS NAME DIR PROGRAM [NAME DIR PROGRAM ...]");
    const int runs = std::atoi(argv[1]);
    std::vector<Program> programs;
    for (int i = 2; i < argc; i += 3)
        programs.push_back({ argv[i], argv[i + 1], argv[i + 2], {}, 0 });

    MapWatch watch;
    for (Program &program : programs) // a warm-up start each: files in the page cache
        timeOneStart(watch, program);
    for (int round = 0; round < runs; ++round) {
        // Every other round in the opposite order, so that no program always follows another.
        for (std::size_t k = 0; k < programs.size(); ++k) {
            Program &program = programs[round % 2 ? programs.size() - 1 - k : k];
            program.ms.push_back(timeOneStart(watch, program));
        }
    }

    const double baseline = median(programs.front().ms);
    for (const Program &program : programs) {
        const auto [least, most] = std::minmax_element(program.ms.begin(), program.ms.end());
        std::printf("%-14s median %7.2f ms  (min %7.2f, max %7.2f, %d runs)  peak %6ld KiB  "
                    "ratio %.3f\n",
            program.name.c_str(), median(program.ms), *least, *most, runs, program.peakKb,
            median(program.ms) / baseline);
    }
    return 0;
}
