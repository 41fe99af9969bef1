#pragma once

#include <QByteArray>
#include <QString>

// The options file: five lines, each ending CR LF — per-question limit on/off, seconds per
// question, per-test limit on/off, minutes per test, show the verdict on the previous answer
// on/off. The file is single-byte text, read and written as Latin-1 so that any byte a person
// put there comes back unchanged.

// Reads the options file line by line. Every failure (opening, reading) is a FileError with
// one of the file error texts; the file is closed before the error leaves.
class OptionsReader
{
public:
    explicit OptionsReader(const QString &path);
    ~OptionsReader();
    OptionsReader(const OptionsReader &) = delete;
    OptionsReader &operator=(const OptionsReader &) = delete;

    // The next line without its LF (and without a CR just before it); the empty text once
    // the file has no more lines.
    QString nextLine();

private:
    // Refills the buffer; false at the end of the file.
    bool fill();
    void close();

    QString m_path;
    int m_fd = -1;
    QByteArray m_buffer;
    qsizetype m_pos = 0;
    bool m_atEnd = false;
};

// The five lines of the options file, each ending CR LF; a flag is written as "1" or "0",
// the two numbers as the text given.
QByteArray optionsFileContent(bool perQuestionLimit, const QString &secondsPerQuestion,
    bool perTestLimit, const QString &minutesPerTest, bool showVerdict);

// Replaces the file at path with content so that it is never left short or empty: the bytes
// go to a new file beside it, which then takes its place. Where the directory takes no new
// file but the file itself may be written, the file is rewritten in place. Throws FileError.
void saveOptionsFile(const QString &path, const QByteArray &content);

// The text of the file error with the given errno, met while working on path.
QString fileErrorText(int errorNumber, const QString &path);
