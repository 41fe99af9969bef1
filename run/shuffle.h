#pragma once

#include <QtGlobal>
#include <vector>

// Puts order[1]..order[n] into a random order (Fisher–Yates over all n positions, drawn
// from the program's generator): every question can come at any position, the last one
// read too, and every order is equally likely. order[0] and entries after n stay as they are.
void shuffleOrder(std::vector<qint32> &order, qint32 n);
