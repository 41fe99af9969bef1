#pragma once

#include <QString>
#include <QtGlobal>
#include <array>
#include <optional>

// How a question after the first shows its answers: the position (1..3) of the right answer
// and whether the two wrong ones stand in stored order (0) or swapped (1).
struct Arrangement
{
    qint32 rightpos = 0;
    qint32 swapflag = 0;
    bool operator==(const Arrangement &) const = default;
};

// The one place where an arrangement is chosen: rightpos first, then swapflag, from the
// program's generator; each of the six arrangements equally likely.
Arrangement drawArrangement();

// The texts of var1, var2 and var3 for a question whose stored answers are answer1..answer3,
// the right one being stored answer wrightstored: the right answer stands at position
// rightpos, the two wrong ones in stored order on the other two positions, or the other way
// round when swapflag is 1 (with the right answer at 3, the unswapped order is reversed).
// No arrangement when rightpos or wrightstored lies outside 1..3 or swapflag outside 0..1:
// then no label is to be written.
std::optional<std::array<QString, 3>> placeAnswers(qint32 rightpos, qint32 wrightstored,
    qint32 swapflag, const QString &answer1, const QString &answer2, const QString &answer3);

// The stored number (1..3) of the answer that the arrangement shows at the given position,
// or none where placeAnswers writes no label or the position lies outside 1..3.
std::optional<int> storedAnswerAt(
    int position, qint32 rightpos, qint32 wrightstored, qint32 swapflag);
