#pragma once

#include <QtGlobal>
#include <functional>

// The program's one pseudo-random generator. Every test start re-seeds it, so each test
// begins a new sequence; the shuffle and the answer arrangements draw from it.
namespace rng {

// Re-seeds the generator with a value from the seed source (a clock unless replaced).
void reseed();

// A uniform integer in 0..m-1; Random(0) is 0 (as is any m below 1).
qint32 Random(qint32 m);

// Replaces the clock as the seed source, so a test can repeat a sequence; an empty
// function brings the clock back.
void setSeedSource(std::function<quint64()> source);

} // namespace rng
