#pragma once

#include "session/session.h"

class TTest;

using Awaiting = Session::Awaiting;

// The notice that the server cannot be reached, saying what waits for it: the answer during
// the test, the result at its finish.
void showOutageNotice(TTest &w, Awaiting what);
