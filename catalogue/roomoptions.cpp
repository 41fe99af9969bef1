#include "catalogue/roomoptions.h"

#include "catalogue/database.h"
#include "common/intparse.h"
#include "options/optionsfile.h"

#include <QSqlQuery>

namespace roomoptions {

namespace {

using Rerun = Database::Rerun;

const QString keptSql = QStringLiteral("select count(to_regclass('room_option'))");
const QString readSql = QStringLiteral("select line1, line2, line3, line4, line5 from room_option");
const QString storeSql = QStringLiteral(
    "insert into room_option (line1, line2, line3, line4, line5, question_seconds, "
    "test_minutes, show_verdict) values (?, ?, ?, ?, ?, ?, ?, ?) on conflict (one) do update "
    "set line1 = excluded.line1, line2 = excluded.line2, line3 = excluded.line3, line4 = "
    "excluded.line4, line5 = excluded.line5, question_seconds = excluded.question_seconds, "
    "test_minutes = excluded.test_minutes, show_verdict = excluded.show_verdict");
const QString attemptsSql = QStringLiteral("update room_option set attempts = ?");
const QString setExamSql = QStringLiteral("update room_option set exam = ?");
const QString attemptsAndModeSql = QStringLiteral("select attempts, exam from room_option");
constexpr int lineCount = 5;

// A limit as the server keeps it: 0 for none. The program runs no countdown below 1.
double serverLimit(const std::optional<double> &limit)
{
    return limit && *limit > 0 ? *limit : 0;
}

// A limit's number as the console edits it: read as the program reads it while its switch is
// on; while it is off the program never reads it, so a line that is no number stands for 0.
double limitNumber(bool on, const QString &numberLine)
{
    if (on)
        return optionLimit(on, numberLine).value_or(0);
    return tryParseInteger(numberLine).value_or(0);
}

// A number as option.txt writes it: whole numbers without a point.
QString numberLine(double number)
{
    return QString::number(number, 'g', 15);
}

} // namespace

QStringList defaultLines()
{
    return QString::fromLatin1(defaultOptionsFileContent())
        .split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
}

// Through the search path: a PC's role has the student's views first in it.
bool kept(const Database &db)
{
    return db.dialect().holdsRooms() && db.scalar(keptSql) > 0;
}

bool given(const Database &db)
{
    QSqlQuery query = db.runBound(readSql, {}, Rerun::Allowed);
    const bool found = query.next();
    db.finishRead(query);
    return found;
}

std::optional<QStringList> read(const Database &db)
{
    if (!kept(db))
        return std::nullopt;
    QSqlQuery query = db.runBound(readSql, {}, Rerun::Allowed);
    QStringList lines;
    if (query.next())
        for (int i = 0; i < lineCount; ++i)
            lines << query.value(i).toString();
    db.finishRead(query);
    // The words of the begin's own refusal, which the program says in Russian.
    if (lines.isEmpty())
        throw DatabaseError(
            QStringLiteral("the room has no options: its teacher sets them with testdb options"));
    return lines;
}

void store(const Database &db, const QStringList &given)
{
    QStringList lines = given.mid(0, lineCount);
    while (lines.size() < lineCount)
        lines << QString(); // as a short file reads
    const std::optional<double> seconds = optionLimit(optionIsOn(lines.at(0)), lines.at(1));
    const std::optional<double> minutes = optionLimit(optionIsOn(lines.at(2)), lines.at(3));
    const bool showVerdict = optionIsOn(lines.at(4));
    QVariantList values;
    for (const QString &line : lines)
        values << line;
    values << serverLimit(seconds) << serverLimit(minutes) << showVerdict;
    db.runBound(storeSql, values, Rerun::Never);
}

void setAttempts(const Database &db, std::optional<int> attempts)
{
    db.runBound(attemptsSql,
        { attempts ? QVariant(*attempts) : QVariant(QMetaType::fromType<int>()) }, Rerun::Allowed);
}

void setExam(const Database &db, bool exam)
{
    db.runBound(setExamSql, { exam }, Rerun::Allowed);
}

Options current(const Database &db)
{
    const std::optional<QStringList> lines = read(db);
    if (!lines)
        throw DatabaseError(QStringLiteral("the server keeps no room's options"));
    Options options;
    options.questionLimit = optionIsOn(lines->at(0));
    options.questionSeconds = limitNumber(options.questionLimit, lines->at(1));
    options.testLimit = optionIsOn(lines->at(2));
    options.testMinutes = limitNumber(options.testLimit, lines->at(3));
    options.showVerdict = optionIsOn(lines->at(4));
    QSqlQuery more = db.runBound(attemptsAndModeSql, {}, Rerun::Allowed);
    if (more.next()) {
        if (!more.isNull(0))
            options.attempts = more.value(0).toInt();
        options.exam = more.value(1).toBool();
    }
    db.finishRead(more);
    return options;
}

QStringList linesOf(const Options &options)
{
    return QString::fromLatin1(
        optionsFileContent(options.questionLimit, numberLine(options.questionSeconds),
            options.testLimit, numberLine(options.testMinutes), options.showVerdict))
        .split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
}

QString describe(const Options &options)
{
    const QString none = QStringLiteral("нет");
    return QStringLiteral("%1 · На вопрос: %2 · На тест: %3 · Верно/неверно: %4 · Попыток: %5")
        .arg(options.exam ? QStringLiteral("Экзамен") : QStringLiteral("Тренировка"),
            options.questionLimit ? QStringLiteral("%1 с").arg(numberLine(options.questionSeconds))
                                  : none,
            options.testLimit ? QStringLiteral("%1 мин").arg(numberLine(options.testMinutes))
                              : none,
            options.showVerdict ? QStringLiteral("видно") : QStringLiteral("скрыто"),
            options.attempts ? QStringLiteral("%1 в день").arg(*options.attempts)
                             : QStringLiteral("любое число"));
}

} // namespace roomoptions

OptionLines::OptionLines(const Database *db, const QString &optionsPath)
    : m_room(db ? roomoptions::read(*db) : std::nullopt)
{
    if (!m_room)
        m_file = std::make_unique<OptionsReader>(optionsPath);
}

OptionLines::~OptionLines() = default;

QString OptionLines::next()
{
    return m_room ? m_room->value(m_line++) : m_file->nextLine();
}
