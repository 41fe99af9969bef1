#include "app/messages.h"

#include <QFile>
#include <QMessageBox>
#include <QPushButton>
#include <QTextStream>

namespace messages {
namespace {

Sink &sink()
{
    static Sink current;
    return current;
}

std::function<bool(const QString &)> &answerer()
{
    static std::function<bool(const QString &)> current;
    return current;
}

void present(Kind kind, QWidget *parent, const QString &caption, const QString &text)
{
    if (sink()) {
        sink()(kind, caption, text);
        return;
    }
    const auto icon = kind == Kind::Message ? QMessageBox::NoIcon : QMessageBox::Critical;
    QMessageBox box(icon, caption, text, QMessageBox::Ok, parent);
    box.exec();
}

const QString testCaption = QStringLiteral("Test");

} // namespace

void show(QWidget *parent, const QString &text)
{
    present(Kind::Message, parent, testCaption, text);
}

void error(QWidget *parent, const QString &text)
{
    present(Kind::Error, parent, testCaption, withFullStop(text));
}

void applicationError(const QString &text)
{
    present(Kind::ApplicationError, nullptr, QStringLiteral("Application Error"), text);
}

bool ask(QWidget *parent, const QString &text, const QString &yes, const QString &no)
{
    if (sink()) {
        sink()(Kind::Question, testCaption, text);
        return answerer() && answerer()(text);
    }
    QMessageBox box(QMessageBox::Warning, testCaption, text, QMessageBox::NoButton, parent);
    QPushButton *yesButton = box.addButton(yes, QMessageBox::AcceptRole);
    box.addButton(no, QMessageBox::RejectRole);
    box.setDefaultButton(yesButton);
    box.exec();
    return box.clickedButton() == yesButton;
}

void setAnswerer(std::function<bool(const QString &)> newAnswerer)
{
    answerer() = std::move(newAnswerer);
}

void logToFileFromEnvironment()
{
    const QString path = qEnvironmentVariable("TESTER_MESSAGE_LOG");
    if (path.isEmpty())
        return;
    setSink([path](Kind, const QString &caption, const QString &text) {
        QFile log(path);
        if (log.open(QIODevice::Append | QIODevice::Text))
            QTextStream(&log) << caption << '\t' << text << '\n';
    });
}

void setSink(Sink newSink)
{
    sink() = std::move(newSink);
}

QString withFullStop(const QString &text)
{
    if (!text.isEmpty() && text.back().unicode() > u'.')
        return text + QLatin1Char('.');
    return text;
}

} // namespace messages
