#pragma once

#include <QString>
#include <QtGlobal>
#include <array>
#include <optional>

// The texts of var1, var2 and var3 for a question whose stored answers are answer1..answer3,
// the right one being stored answer wrightstored: the right answer stands at position
// rightpos, the two wrong ones in stored order on the other two positions, or the other way
// round when swapflag is 1 (with the right answer at 3, the unswapped order is reversed).
// No arrangement when rightpos or wrightstored lies outside 1..3 or swapflag outside 0..1:
// then no label is to be written.
std::optional<std::array<QString, 3>> placeAnswers(qint32 rightpos, qint32 wrightstored,
    qint32 swapflag, const QString &answer1, const QString &answer2, const QString &answer3);
