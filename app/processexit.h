#pragma once

#include <functional>

// Ends the process at once with the given code, writing nothing. Tests replace the ending
// with a recorder so that "Выход" can be tried without ending the test process.
namespace processexit {
[[noreturn]] void endNow(int code);
// The replacement must not return normally (throw from it to leave the handler).
void setEnding(std::function<void(int)> ending);
} // namespace processexit
