// A disk that takes long to flush, for a process started with LD_PRELOAD naming this library:
// every fsync and fdatasync waits SLOWFLUSH_MS milliseconds (100 unless set) before it flushes.
// With SLOWFLUSH_COUNT naming a file, the process appends its count of flushes to it as it
// exits, one line per process.
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <dlfcn.h>
#include <unistd.h>

namespace {

using Flush = int (*)(int);

std::atomic<long> flushes { 0 };

struct CountAtExit
{
    ~CountAtExit()
    {
        const char *path = std::getenv("SLOWFLUSH_COUNT");
        if (!path)
            return;
        if (FILE *file = std::fopen(path, "a")) {
            std::fprintf(file, "%ld\n", flushes.load());
            std::fclose(file);
        }
    }
} countAtExit;

void waitAsADiskWould()
{
    static const long ms = [] {
        const char *set = std::getenv("SLOWFLUSH_MS");
        return set ? std::strtol(set, nullptr, 10) : 100L;
    }();
    ++flushes;
    usleep(static_cast<useconds_t>(ms * 1000));
}

Flush next(const char *name)
{
    return reinterpret_cast<Flush>(dlsym(RTLD_NEXT, name));
}

} // namespace

extern "C" int fsync(int fd)
{
    static const Flush real = next("fsync");
    waitAsADiskWould();
    return real(fd);
}

extern "C" int fdatasync(int fd)
{
    static const Flush real = next("fdatasync");
    waitAsADiskWould();
    return real(fd);
}
