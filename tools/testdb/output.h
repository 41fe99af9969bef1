#pragma once

#include <QFileDevice>
#include <QString>
#include <memory>

// Lines for the user: standard output for results, standard error for errors, both UTF-8.
void printLine(const QString &text);
void printError(const QString &text);

// "1 test", "2 tests": a count with its noun.
QString counted(int n, const QString &noun);

// Where export and report write their bytes. A regular file, or one that does not exist yet,
// is replaced only once everything is written (a temporary file renamed over it), so a
// failed run leaves it as it was. A FIFO or a character device (a pipe to another program,
// /dev/null) is written as a stream: replacing it would cut off whoever reads it, and as root
// would replace a device node. Anything else (a directory, a socket, a block device) is
// refused when the target is made, before anything is read. Failures throw FileError with
// the target's name and the system's text.
class OutputTarget
{
public:
    struct StandardOutput
    {
    };
    explicit OutputTarget(const QString &path);
    explicit OutputTarget(StandardOutput);
    ~OutputTarget();
    OutputTarget(const OutputTarget &) = delete;
    OutputTarget &operator=(const OutputTarget &) = delete;

    void write(const QByteArray &bytes);
    // Everything is written: a regular file takes its new content now.
    void finish();
    const QString &name() const { return m_name; }

private:
    [[noreturn]] void fail() const;

    QString m_name;
    std::unique_ptr<QFileDevice> m_file;
};
