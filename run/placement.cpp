#include "run/placement.h"

#include "run/random.h"

#include <utility>

namespace {

bool isPosition(qint32 value)
{
    return value >= 1 && value <= 3;
}

} // namespace

Arrangement drawArrangement()
{
    Arrangement drawn;
    drawn.rightpos = rng::Random(3) + 1;
    drawn.swapflag = rng::Random(2);
    return drawn;
}

std::optional<std::array<QString, 3>> placeAnswers(qint32 rightpos, qint32 wrightstored,
    qint32 swapflag, const QString &answer1, const QString &answer2, const QString &answer3)
{
    if (!isPosition(rightpos) || !isPosition(wrightstored) || (swapflag != 0 && swapflag != 1))
        return std::nullopt;

    const std::array<QString, 3> stored = { answer1, answer2, answer3 };
    std::array<QString, 2> wrong;
    int next = 0;
    for (int k = 1; k <= 3; ++k)
        if (k != wrightstored)
            wrong[next++] = stored[k - 1];
    if (swapflag == 1)
        std::swap(wrong[0], wrong[1]);

    // Positions (0-based) that take the first and the second wrong answer.
    static constexpr int wrongPositions[3][2] = { { 1, 2 }, { 0, 2 }, { 1, 0 } };
    std::array<QString, 3> shown;
    shown[rightpos - 1] = stored[wrightstored - 1];
    shown[wrongPositions[rightpos - 1][0]] = wrong[0];
    shown[wrongPositions[rightpos - 1][1]] = wrong[1];
    return shown;
}

std::optional<int> storedAnswerAt(
    int position, qint32 rightpos, qint32 wrightstored, qint32 swapflag)
{
    const auto shown = placeAnswers(rightpos, wrightstored, swapflag, QStringLiteral("1"),
        QStringLiteral("2"), QStringLiteral("3"));
    if (!shown || !isPosition(position))
        return std::nullopt;
    return (*shown)[position - 1].toInt();
}
