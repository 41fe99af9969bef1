#include "testdb/gift.h"

#include "testdb/errors.h"
#include "testdb/textfile.h"

#include <QList>

namespace {

const QString escapable = QStringLiteral("~=#{}:");

// One character of a question, with whether a backslash made it plain text.
struct Symbol
{
    QChar c;
    bool escaped = false;
    int line = 0;

    bool is(char special) const { return !escaped && c == QLatin1Char(special); }
};

using Symbols = QList<Symbol>;

bool isCommentLine(const QString &line)
{
    return line.trimmed().startsWith(QStringLiteral("//"));
}

class GiftReader
{
public:
    explicit GiftReader(const QString &fileName)
        : m_fileName(fileName)
    {
    }

    [[noreturn]] void fail(int line, const QString &message) const
    {
        throw InputError(m_fileName, line, message);
    }

    // The symbols of one line, its escapes resolved, and a line break after it.
    void appendLine(Symbols &block, const QString &line, int lineNumber) const
    {
        for (qsizetype i = 0; i < line.size(); ++i) {
            if (line.at(i) != QLatin1Char('\\')) {
                block.append({ line.at(i), false, lineNumber });
                continue;
            }
            const QChar next = i + 1 < line.size() ? line.at(i + 1) : QChar();
            if (next.isNull() || !escapable.contains(next))
                fail(lineNumber,
                    QStringLiteral("unknown escape %1: only \\~ \\= \\# \\{ \\} \\: are read")
                        .arg(quotedExcerpt(line.mid(i, 2))));
            block.append({ next, true, lineNumber });
            ++i;
        }
        block.append({ QLatin1Char('\n'), false, lineNumber });
    }

    Question readQuestion(const Symbols &block) const
    {
        qsizetype pos = skipSpace(block, 0);
        refuseCategoryAndFormat(block, pos);
        pos = skipTitle(block, pos);
        refuseCategoryAndFormat(block, pos);
        if (pos >= block.size())
            fail(block.last().line, QStringLiteral("a title without a question"));

        Question question;
        question.line = block.at(pos).line;
        const qsizetype open = findUnescaped(block, pos, '{');
        const qsizetype strayClose = findUnescaped(block, pos, '}');
        if (strayClose >= 0 && (open < 0 || strayClose < open))
            fail(block.at(strayClose).line, QStringLiteral("a \"}\" without \"{\""));
        if (open < 0)
            fail(question.line,
                QStringLiteral("no answer block {...}: only multiple-choice "
                               "questions are read"));
        question.text = plainText(block, pos, open);
        if (question.text.isEmpty())
            fail(block.at(open).line, QStringLiteral("the question has no text"));

        const qsizetype close = findUnescaped(block, open + 1, '}');
        const qsizetype nested = findUnescaped(block, open + 1, '{');
        if (nested >= 0 && (close < 0 || nested < close))
            fail(block.at(nested).line, QStringLiteral("a \"{\" inside an answer block"));
        if (close < 0)
            fail(block.at(open).line, QStringLiteral("the answer block is not closed with \"}\""));
        const qsizetype after = skipSpace(block, close + 1);
        if (after < block.size())
            fail(block.at(after).line,
                QStringLiteral("text after the answer block: missing-word questions are not "
                               "read (or a blank line between two questions is missing)"));
        readAnswers(block, open, close, question);
        return question;
    }

private:
    static qsizetype skipSpace(const Symbols &block, qsizetype pos)
    {
        while (pos < block.size() && !block.at(pos).escaped && block.at(pos).c.isSpace())
            ++pos;
        return pos;
    }

    static qsizetype findUnescaped(const Symbols &block, qsizetype from, char special)
    {
        for (qsizetype i = from; i < block.size(); ++i)
            if (block.at(i).is(special))
                return i;
        return -1;
    }

    static bool startsWith(const Symbols &block, qsizetype pos, const QString &text)
    {
        if (pos + text.size() > block.size())
            return false;
        for (qsizetype i = 0; i < text.size(); ++i)
            if (block.at(pos + i).escaped || block.at(pos + i).c.toLower() != text.at(i).toLower())
                return false;
        return true;
    }

    // The text between two places, line breaks and runs of blanks made single blanks.
    static QString plainText(const Symbols &block, qsizetype from, qsizetype to)
    {
        QString text;
        for (qsizetype i = from; i < to; ++i)
            text += block.at(i).c;
        return text.simplified();
    }

    void refuseCategoryAndFormat(const Symbols &block, qsizetype pos) const
    {
        if (startsWith(block, pos, QStringLiteral("$CATEGORY:")))
            fail(block.at(pos).line, QStringLiteral("categories ($CATEGORY:) are not read"));
        for (const char *format : { "[html]", "[moodle]", "[plain]", "[markdown]" })
            if (startsWith(block, pos, QLatin1String(format)))
                fail(block.at(pos).line,
                    QStringLiteral("text formats such as %1 are not read").arg(format));
    }

    // Skips "::title::"; the title is only a label in the file, never shown.
    qsizetype skipTitle(const Symbols &block, qsizetype pos) const
    {
        if (!startsWith(block, pos, QStringLiteral("::")))
            return pos;
        for (qsizetype i = pos + 2; i + 1 < block.size(); ++i)
            if (block.at(i).is(':') && block.at(i + 1).is(':'))
                return skipSpace(block, i + 2);
        fail(block.at(pos).line, QStringLiteral("the title is not closed with \"::\""));
    }

    void refuseOtherTypes(const Symbols &block, qsizetype open, qsizetype close) const
    {
        const qsizetype first = skipSpace(block, open + 1);
        const int line = block.at(open).line;
        if (first == close)
            fail(line, QStringLiteral("an empty answer block: essay questions are not read"));
        if (block.at(first).is('#'))
            fail(line, QStringLiteral("numerical questions {#...} are not read"));
        const QString whole = plainText(block, open + 1, close).toUpper();
        for (const char *truth : { "T", "F", "TRUE", "FALSE" })
            if (whole == QLatin1String(truth))
                fail(line, QStringLiteral("true/false questions are not read"));
        if (!block.at(first).is('=') && !block.at(first).is('~'))
            fail(block.at(first).line,
                QStringLiteral("an answer must begin with \"=\" (right) "
                               "or \"~\" (wrong)"));
    }

    void readAnswers(
        const Symbols &block, qsizetype open, qsizetype close, Question &question) const
    {
        refuseOtherTypes(block, open, close);
        QList<int> rightPlaces;
        QList<int> answerLines;
        qsizetype pos = skipSpace(block, open + 1);
        while (pos < close) {
            const bool right = block.at(pos).is('=');
            const int line = block.at(pos).line;
            qsizetype end = pos + 1;
            while (end < close && !block.at(end).is('=') && !block.at(end).is('~'))
                ++end;
            question.answers << readAnswerText(block, pos + 1, end, line);
            answerLines << line;
            if (right)
                rightPlaces << int(question.answers.size());
            pos = end;
        }
        if (rightPlaces.size() != 1)
            fail(block.at(open).line,
                QStringLiteral("exactly one right answer (\"=\") is needed, found %1")
                    .arg(rightPlaces.size()));
        if (question.answers.size() != answersPerQuestion)
            fail(question.answers.size() > answersPerQuestion ? answerLines.at(answersPerQuestion)
                                                              : block.at(open).line,
                QStringLiteral("exactly three answers are needed, found %1")
                    .arg(question.answers.size()));
        question.right = rightPlaces.first();
    }

    QString readAnswerText(const Symbols &block, qsizetype from, qsizetype to, int line) const
    {
        const qsizetype start = skipSpace(block, from);
        if (start < to && block.at(start).is('%'))
            fail(block.at(start).line, QStringLiteral("answer weights such as %50% are not read"));
        for (qsizetype i = from; i < to; ++i)
            if (block.at(i).is('#'))
                fail(block.at(i).line, QStringLiteral("feedback (\"#\") is not read"));
        const QString text = plainText(block, from, to);
        if (text.isEmpty())
            fail(line, QStringLiteral("an empty answer"));
        return text;
    }

    const QString &m_fileName;
};

} // namespace

QList<Question> parseGift(const QStringList &lines, const QString &fileName)
{
    const GiftReader reader(fileName);
    QList<Question> questions;
    Symbols block;
    const auto finishBlock = [&] {
        if (!block.isEmpty())
            questions << reader.readQuestion(block);
        block.clear();
    };
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QString &line = lines.at(i);
        if (line.trimmed().isEmpty())
            finishBlock();
        else if (!isCommentLine(line))
            reader.appendLine(block, line, int(i) + 1);
    }
    finishBlock();
    if (questions.isEmpty())
        reader.fail(1, QStringLiteral("the file holds no question"));
    return questions;
}
