#pragma once

class TTest;

// Closes and reopens Table1 so that the grid lists every stored row, its first row current.
void reopenResults(TTest &w);
