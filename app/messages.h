#pragma once

#include <QString>
#include <functional>

class QWidget;

// Every message box of the program goes through here, so that a test can record a message
// (and do something while it is "open") instead of waiting for a person to close it.
namespace messages {

enum class Kind {
    Message, // caption "Test", one OK button, no icon
    Error, // caption "Test", error icon: an error that a handler did not catch
    ApplicationError, // caption "Application Error": the start failed
    Question, // caption "Test", warning icon, a button for yes and one for no
};

using Sink = std::function<void(Kind kind, const QString &caption, const QString &text)>;

// Shows a plain message box and returns when it is closed.
void show(QWidget *parent, const QString &text);
// Shows an error box; appends a full stop where the text needs one.
void error(QWidget *parent, const QString &text);
// Shows the box of a failed start.
void applicationError(const QString &text);
// Asks a question with two answers, the buttons reading yes and no; true for yes.
bool ask(QWidget *parent, const QString &text, const QString &yes, const QString &no);

// Replaces the real boxes with a recorder; an empty sink brings the real boxes back.
void setSink(Sink sink);
// While a sink records the boxes, a question gets the answerer's answer to its text; no
// when there is no answerer.
void setAnswerer(std::function<bool(const QString &text)> answerer);

// Test seam of the executables: with the environment variable TESTER_MESSAGE_LOG naming a
// file, every box is written there (caption, tab, text, a line each) instead of shown, so that
// a test can run the real program.
void logToFileFromEnvironment();

// The text with a full stop appended when its last character has a code above that of ".".
QString withFullStop(const QString &text);

} // namespace messages
