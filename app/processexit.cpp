#include "app/processexit.h"

#include <cstdlib>

namespace processexit {
namespace {
std::function<void(int)> &ending()
{
    static std::function<void(int)> current;
    return current;
}
} // namespace

void endNow(int code)
{
    if (ending())
        ending()(code);
    // Nothing is written at exit: no destructors, no buffers, no result row.
    std::_Exit(code);
}

void setEnding(std::function<void(int)> newEnding)
{
    ending() = std::move(newEnding);
}

} // namespace processexit
