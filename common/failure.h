#pragma once

#include <QByteArray>
#include <QString>
#include <exception>

// An error that a handler does not catch: the guard around every handler shows its text.
class Failure : public std::exception
{
public:
    explicit Failure(QString text)
        : m_text(std::move(text))
        , m_utf8(m_text.toUtf8())
    {
    }
    const QString &text() const { return m_text; }
    const char *what() const noexcept override { return m_utf8.constData(); }
    // The kind of error, named in the start-up failure box.
    virtual QString kind() const { return QStringLiteral("Ошибка"); }

private:
    QString m_text;
    QByteArray m_utf8;
};

// The database engine refused something; the text is the engine's message.
class DatabaseError : public Failure
{
public:
    using Failure::Failure;
    QString kind() const override { return QStringLiteral("Ошибка базы данных"); }
};

// A file could not be opened, read or written; the text is one of the file error texts.
class FileError : public Failure
{
public:
    using Failure::Failure;
    QString kind() const override { return QStringLiteral("Ошибка ввода-вывода"); }
};

// A text could not be turned into a number.
class ConversionError : public Failure
{
public:
    using Failure::Failure;
    QString kind() const override { return QStringLiteral("Ошибка преобразования"); }
};
