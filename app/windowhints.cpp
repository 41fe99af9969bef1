#include "app/windowhints.h"

#include <QEvent>
#include <QGuiApplication>
#include <QWidget>

#include <cstdlib>
#include <cstring>
#include <xcb/xcb.h>

namespace {

// The window manager hints of the Motif toolkit, which window managers still read: which
// parts of the hints count, the functions offered, the decorations drawn.
enum MotifHintParts : quint32 { motifFunctions = 1, motifDecorations = 2 };
enum MotifFunctions : quint32 {
    functionMove = 4,
    functionMinimize = 8,
    functionMaximize = 16,
    functionClose = 32,
};
enum MotifDecorations : quint32 {
    decorationBorder = 2,
    decorationTitle = 8,
    decorationMenu = 16,
    decorationMinimize = 32,
    decorationMaximize = 64,
};

// Everything but resizing by the edges (the function and the handles both left out).
struct MotifHints
{
    quint32 flags = motifFunctions | motifDecorations;
    quint32 functions = functionMove | functionMinimize | functionMaximize | functionClose;
    quint32 decorations = decorationBorder | decorationTitle | decorationMenu | decorationMinimize
        | decorationMaximize;
    quint32 inputMode = 0;
    quint32 status = 0;
};

constexpr char motifHintsAtom[] = "_MOTIF_WM_HINTS";

void setMotifHints(xcb_connection_t *connection, xcb_window_t window)
{
    const xcb_intern_atom_cookie_t cookie
        = xcb_intern_atom(connection, 0, std::strlen(motifHintsAtom), motifHintsAtom);
    xcb_intern_atom_reply_t *reply = xcb_intern_atom_reply(connection, cookie, nullptr);
    if (!reply)
        return; // the connection to the X server is gone; Qt reports that itself
    const xcb_atom_t atom = reply->atom;
    std::free(reply);
    const MotifHints hints;
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, window, atom, atom, 32,
        sizeof hints / sizeof(quint32), &hints);
    xcb_flush(connection);
}

// Only the xcb platform has X windows; the offscreen one offers an X11 interface too, on a
// display connection of its own or none.
xcb_connection_t *xcbConnection()
{
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        return nullptr;
    auto *x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    return x11 ? x11->connection() : nullptr;
}

// Qt writes its own hints (with resizing) when it makes the native window; the show event
// comes after that and before the window is mapped, so these replace them in time.
class FixedBorder : public QObject
{
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Show) {
            if (xcb_connection_t *connection = xcbConnection())
                setMotifHints(connection, xcb_window_t(static_cast<QWidget *>(watched)->winId()));
        }
        return QObject::eventFilter(watched, event);
    }
};

} // namespace

void keepFixedBorder(QWidget *window)
{
    window->installEventFilter(new FixedBorder(window));
}
