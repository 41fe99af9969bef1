/*
 * Passes addresses to one replaceable handler for the whole process, or else to the desktop.
 */
#include "about/urlopener.h"

#include <QDesktopServices>

namespace urlopener {
namespace {

std::function<void(const QUrl &)> &currentOpener()
{
    // Starts empty, which open takes as no handler; setOpener assigns through the returned
    // reference.
    static std::function<void(const QUrl &)> opener;
    return opener;
}

} // namespace

void open(const QUrl &url)
{
    if (const auto &opener = currentOpener()) {
        opener(url);
        return;
    }
    QDesktopServices::openUrl(url);
}

void setOpener(std::function<void(const QUrl &)> opener)
{
    currentOpener() = std::move(opener);
}

} // namespace urlopener
