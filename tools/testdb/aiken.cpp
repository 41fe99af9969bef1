#include "testdb/aiken.h"

#include "testdb/errors.h"

#include "testdb/textfile.h"

#include <optional>

namespace {

const QString letters = QStringLiteral("ABC");
const QString answerKeyWord = QStringLiteral("ANSWER");

// The lines are read by hand, one pass each: a pattern engine gives up on long runs of
// blanks and would report a wrong reason.
qsizetype skipBlanks(const QString &line, qsizetype from)
{
    while (from < line.size() && line.at(from).isSpace())
        ++from;
    return from;
}

// An answer line: a capital letter, "." or ")", and the answer's text.
struct AnswerLine
{
    QChar letter;
    QString text;
};

std::optional<AnswerLine> answerLine(const QString &line)
{
    const qsizetype letter = skipBlanks(line, 0);
    if (letter >= line.size() || !line.at(letter).isUpper())
        return std::nullopt;
    const qsizetype mark = skipBlanks(line, letter + 1);
    if (mark >= line.size()
        || (line.at(mark) != QLatin1Char('.') && line.at(mark) != QLatin1Char(')')))
        return std::nullopt;
    return AnswerLine { line.at(letter), line.mid(mark + 1).trimmed() };
}

// The key of a line "ANSWER: X" (any letter case), or nothing when it is no such line.
std::optional<QString> answerKey(const QString &line)
{
    const qsizetype word = skipBlanks(line, 0);
    if (QStringView(line).sliced(word).startsWith(answerKeyWord, Qt::CaseInsensitive)) {
        const qsizetype colon = skipBlanks(line, word + answerKeyWord.size());
        if (colon < line.size() && line.at(colon) == QLatin1Char(':'))
            return line.mid(colon + 1).trimmed();
    }
    return std::nullopt;
}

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
        if (answerKey(current()))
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
        if (answerKey(current()))
            fail(lineNumber(), QStringLiteral("missing %1 before the ANSWER line").arg(expected));
        const std::optional<AnswerLine> answer = answerLine(current());
        if (!answer)
            fail(lineNumber(),
                QStringLiteral("expected %1, found %2").arg(expected, quotedExcerpt(current())));
        if (latinLetter(answer->letter) != letter)
            fail(lineNumber(),
                QStringLiteral("expected %1, found the letter %2").arg(expected, answer->letter));
        if (answer->text.isEmpty())
            fail(lineNumber(), QStringLiteral("answer %1 is empty").arg(letter));
        ++m_next;
        return answer->text;
    }

    int readAnswerKey()
    {
        const QString expected = QStringLiteral("a line \"ANSWER: X\" with X one of A, B, C");
        if (atEnd() || currentIsBlank())
            fail(lineNumber(), QStringLiteral("missing %1").arg(expected));
        if (answerLine(current()))
            fail(lineNumber(),
                QStringLiteral("a fourth answer: a question has exactly three, "
                               "A to C"));
        const std::optional<QString> key = answerKey(current());
        if (!key)
            fail(lineNumber(),
                QStringLiteral("expected %1, found %2").arg(expected, quotedExcerpt(current())));
        const qsizetype place
            = key->size() == 1 ? letters.indexOf(latinLetter(key->at(0).toUpper())) : -1;
        if (place < 0)
            fail(lineNumber(),
                QStringLiteral("the ANSWER letter must be A, B or C, found %1")
                    .arg(quotedExcerpt(*key)));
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
