#include "run/shuffle.h"

#include "run/random.h"

#include <utility>

void shuffleOrder(std::vector<qint32> &order, qint32 n)
{
    Q_ASSERT(n < 1 || static_cast<std::size_t>(n) < order.size());
    for (qint32 last = n; last > 1; --last)
        std::swap(order[last], order[rng::Random(last) + 1]);
}
