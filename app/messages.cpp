#include "app/messages.h"

#include <QMessageBox>
#include <QPushButton>

namespace messages {
namespace {

Sink &sink()
{
    static Sink current;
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

bool &recordedAnswer()
{
    static bool yes = false;
    return yes;
}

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

bool ask(QWidget *parent, const QString &text)
{
    if (sink()) {
        sink()(Kind::Question, testCaption, text);
        return recordedAnswer();
    }
    QMessageBox box(QMessageBox::Question, testCaption, text, QMessageBox::NoButton, parent);
    QPushButton *yes = box.addButton(QStringLiteral("Да"), QMessageBox::YesRole);
    box.addButton(QStringLiteral("Нет"), QMessageBox::NoRole);
    box.setDefaultButton(yes);
    box.exec();
    return box.clickedButton() == yes;
}

void setAnswer(bool yes)
{
    recordedAnswer() = yes;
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
