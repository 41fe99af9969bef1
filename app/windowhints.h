#pragma once

class QWidget;

// Gives a top-level window a single fixed border under X11: the window manager offers no
// resizing by its edges, but keeps the system menu, minimise, maximise, move and close.
// Qt has no window flag for that. The hints are set each time the window is shown, before
// it is mapped. On another platform (offscreen, Wayland) nothing changes.
void keepFixedBorder(QWidget *window);
