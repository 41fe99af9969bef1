#include "testdb/aiken.h"

#include "testdb/errors.h"

#include <QRegularExpression>

namespace {

const QString letters = QStringLiteral("ABC");

// An answer line: a letter, "." or ")", and the answer's text.
const QRegularExpression answerLine(QStringLiteral(R"(^\s*(\p{Lu})\s*[.)]\s*(.*?)\s*$)"));
const QRegularExpression answerKeyLine(
    QStringLiteral(R"(^\s*ANSWER\s*:\s*(.*?)\s*$)"), QRegularExpression::CaseInsensitiveOption);

// The letter as A, B or C; the Cyrillic letters of the same look count as these.
QChar latinLetter(QChar letter)
{
    switch (letter.unicode()) {
    case 0x0410:
        return QLatin1Char('A');
    case 0x0412:
        return QLatin1Char('B');
    case 0x0421:
        return QLatin1Char('C');
    default:
        return letter;
    }
}

class AikenReader
{
public:
    AikenReader(const QStringList &lines, const QString &fileName)
        : m_lines(lines)
        , m_fileName(fileName)
    {
    }

    QList<Question> readAll()
    {
        QList<Question> questions;
        while (skipBlankLines())
            questions << readQuestion();
        if (questions.isEmpty())
            fail(1, QStringLiteral("the file holds no question"));
        return questions;
    }

private:
    bool atEnd() const { return m_next >= m_lines.size(); }
    int lineNumber() const { return int(m_next) + 1; }
    QString current() const { return atEnd() ? QString() : m_lines.at(m_next); }
    bool currentIsBlank() const { return current().trimmed().isEmpty(); }

    [[noreturn]] void fail(int line, const QString &message) const
    {
        throw InputError(m_fileName, line, message);
    }

    bool skipBlankLines()
    {
        while (!atEnd() && currentIsBlank())
            ++m_next;
        return !atEnd();
    }

    Question readQuestion()
    {
        Question question;
        question.line = lineNumber();
        if (answerKeyLine.match(current()).hasMatch())
            fail(lineNumber(), QStringLiteral("an ANSWER line where a question was expected"));
        question.text = current().trimmed();
        ++m_next;
        for (QChar letter : letters)
            question.answers << readAnswer(letter);
        question.right = readAnswerKey();
        return question;
    }

    QString readAnswer(QChar letter)
    {
        const QString expected = QStringLiteral("answer line \"%1.\" or \"%1)\"").arg(letter);
        if (atEnd() || currentIsBlank())
            fail(lineNumber(), QStringLiteral("missing %1").arg(expected));
        if (answerKeyLine.match(current()).hasMatch())
            fail(lineNumber(), QStringLiteral("missing %1 before the ANSWER line").arg(expected));
        const QRegularExpressionMatch match = answerLine.match(current());
        if (!match.hasMatch())
            fail(lineNumber(), QStringLiteral("expected %1").arg(expected));
        const QChar found = latinLetter(match.captured(1).at(0));
        if (found != letter)
            fail(lineNumber(),
                QStringLiteral("expected %1, found the letter %2")
                    .arg(expected, match.captured(1)));
        if (match.captured(2).isEmpty())
            fail(lineNumber(), QStringLiteral("answer %1 is empty").arg(letter));
        ++m_next;
        return match.captured(2);
    }

    int readAnswerKey()
    {
        const QString expected = QStringLiteral("a line \"ANSWER: X\" with X one of A, B, C");
        if (atEnd() || currentIsBlank())
            fail(lineNumber(), QStringLiteral("missing %1").arg(expected));
        if (answerLine.match(current()).hasMatch())
            fail(lineNumber(),
                QStringLiteral("a fourth answer: a question has exactly three, "
                               "A to C"));
        const QRegularExpressionMatch key = answerKeyLine.match(current());
        if (!key.hasMatch())
            fail(lineNumber(), QStringLiteral("expected %1").arg(expected));
        const QString letter = key.captured(1);
        const qsizetype place
            = letter.size() == 1 ? letters.indexOf(latinLetter(letter.at(0).toUpper())) : -1;
        if (place < 0)
            fail(lineNumber(),
                QStringLiteral("the ANSWER letter must be A, B or C, found \"%1\"").arg(letter));
        ++m_next;
        return int(place) + 1;
    }

    const QStringList &m_lines;
    const QString &m_fileName;
    qsizetype m_next = 0;
};

} // namespace

QList<Question> parseAiken(const QStringList &lines, const QString &fileName)
{
    return AikenReader(lines, fileName).readAll();
}
