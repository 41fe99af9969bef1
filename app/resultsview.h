#pragma once

class TTest;

// Reads res again so that the grid lists every stored row, its first row current.
void reopenResults(TTest &w);
