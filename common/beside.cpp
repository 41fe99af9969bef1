#include "common/beside.h"

#include <pthread.h>
#include <sched.h>

void moveOffCallersProcessor(std::thread &thread)
{
    const int callers = sched_getcpu();
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    if (callers < 0 || sched_getaffinity(0, sizeof allowed, &allowed) != 0
        || CPU_COUNT(&allowed) < 2)
        return;
    CPU_CLR(callers, &allowed);
    // Only a hint: where it cannot be moved, the thread runs where the system puts it.
    pthread_setaffinity_np(thread.native_handle(), sizeof allowed, &allowed);
}
