#include "run/random.h"

#include <chrono>
#include <random>

namespace rng {
namespace {

std::mt19937_64 &generator()
{
    static std::mt19937_64 engine;
    return engine;
}

quint64 clockReading()
{
    return static_cast<quint64>(
        std::chrono::high_resolution_clock::now().time_since_epoch().count());
}

std::function<quint64()> &seedSource()
{
    static std::function<quint64()> source = clockReading;
    return source;
}

} // namespace

void reseed()
{
    generator().seed(seedSource()());
}

qint32 Random(qint32 m)
{
    if (m < 1)
        return 0;
    return std::uniform_int_distribution<qint32>(0, m - 1)(generator());
}

void setSeedSource(std::function<quint64()> source)
{
    seedSource() = source ? std::move(source) : std::function<quint64()>(clockReading);
}

} // namespace rng
