#pragma once

#include <QUrl>
#include <functional>

// Every web address the program opens goes through here, so that a test can see what
// would have been opened instead of starting a browser.
namespace urlopener {

// Opens the address with the desktop's default handler. The answer of the shell is
// ignored: a missing browser is not the program's error.
void open(const QUrl &url);

// Replaces the handler; an empty function restores the desktop's default handler.
void setOpener(std::function<void(const QUrl &)> opener);

} // namespace urlopener
