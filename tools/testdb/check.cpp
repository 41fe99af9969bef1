#include "testdb/check.h"

#include "catalogue/database.h"
#include "catalogue/dialect.h"
#include "catalogue/schema.h"
#include "catalogue/sittingstore.h"
#include "testdb/errors.h"
#include "testdb/names.h"
#include "testdb/networkfs.h"
#include "testdb/output.h"
#include "testdb/question.h"
#include "testdb/readahead.h"
#include "testdb/roomrights.h"
#include "testdb/roomversion.h"
#include "testdb/textfile.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QPair>
#include <QSqlError>
#include <algorithm>
#include <cerrno>
#include <functional>
#include <limits>
#include <map>
#include <memory>

namespace {

using Severity = Problem::Severity;

// The table that only a grading room has.
const QString roomSeatTable = QStringLiteral("sitting_seat");

// A table file whose pages the engine finds damaged: no finding of the check, which stops.
class DamagedFile : public DatabaseError
{
public:
    using DatabaseError::DatabaseError;
};

// The row key (%1: the engine's) and the fields the program reads, in the order of
// schema::Table::readFields.
const QHash<QString, QString> readRowsSql = {
    { "predmet", "select %1, ID, name from predmet order by %1" },
    { "tema", "select %1, ID, id_p, name from tema order by %1" },
    { "nazvanie", "select %1, ID, id_t, name from nazvanie order by %1" },
    { "vopros", "select %1, id, id_t, number, name, wright from vopros order by %1" },
    { "otvet", "select %1, Id_v, name from otvet order by %1" },
};

// The running sittings that a question they answered, or the number of questions, ties to
// another test than the one their test is now.
const QString staleSittingsSql = QStringLiteral(
    "select uuid, surname, firstname, subject, topic, testname, started, gone, held, questions "
    "from (select s.*, exists (select 1 from sitting_answer a where a.sitting = s.uuid and not "
    "exists (select 1 from vopros q where q.id = a.question and q.id_t = s.testid)) as gone, "
    "(select count(*) from vopros q where q.id_t = s.testid) as held from sitting s "
    "where s.state = 'running') t where gone or held <> questions order by started, uuid");

// A sitting's time as the engine keeps it, in local time to the minute.
QString shownTime(const QVariant &value)
{
    return Dialect::timeOf(value).toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm"));
}

const QString networkAdvice = QStringLiteral(
    "%1 lies on a network file system (%2): SQLite's file locks cannot be trusted there, so "
    "copies of the program that share it may damage the tables; the safe way to share a "
    "data directory is the server setup (data/server.conf naming a PostgreSQL server, made "
    "by \"testdb init DIR --server CONNINFO\")");

// One row as read: its row key (SQLite's rowid or the server's pos), its fields, and per field
// whether the program can read it.
struct Row
{
    qint64 rowKey = 0;
    QVariantList values;
    QList<bool> readable;

    bool allReadable() const { return !readable.contains(false); }
    bool has(int field) const { return readable.at(field); }
    qint32 integer(int field) const { return values.at(field).toInt(); }
    QString text(int field) const { return values.at(field).toString(); }
};

// A subject, topic or test: its key, the key of what it lies under, and its name.
struct Entry
{
    qint64 rowKey = 0;
    qint32 id = 0;
    qint32 parent = 0;
    QString name;
};

// What the cross checks need of a question; its text is checked as it is read.
struct QuestionEntry
{
    qint64 rowKey = 0;
    qint32 id = 0;
    qint32 test = 0;
    qint32 number = 0;
    qint32 wright = 0;
};

// How one of the three named tables is described in messages.
struct Level
{
    QString table;
    QString noun; // "subject"
    QString parentNoun; // "" for subjects
    QString emptyText; // what the program says when nothing lies under it
    QString childNoun; // "topic"
    QString childTable;
};

const Level subjectLevel { "predmet", "subject", {}, "the program answers that it has no tests",
    "topic", "tema" };
const Level topicLevel { "tema", "topic", "subject", "the program answers that it has no tests",
    "test", "nazvanie" };
const Level testLevel { "nazvanie", "test", "topic", "the program answers that it has no questions",
    "question", "vopros" };

bool isWholeNumber32(const QVariant &value)
{
    if (value.typeId() != QMetaType::LongLong && value.typeId() != QMetaType::Int)
        return false;
    const qlonglong n = value.toLongLong();
    return n >= std::numeric_limits<qint32>::min() && n <= std::numeric_limits<qint32>::max();
}

// Runs a select; a refusal names the table files, like a read that fails halfway.
void runRead(const Database &files, QSqlQuery &query)
{
    if (query.exec())
        return;
    files.finishRead(query);
    throw DatabaseError(
        QStringLiteral("%1: the engine refused the statement").arg(query.lastQuery()));
}

class Checker
{
public:
    explicit Checker(const QString &dataDir)
        : m_dataDir(dataDir)
    {
    }

    CheckReport run()
    {
        checkFileSystem();
        readTables();
        checkLevel(subjectLevel, m_subjects, m_topicsPerSubject);
        checkLevel(topicLevel, m_topics, m_testsPerTopic);
        checkLevel(testLevel, m_tests, m_questionsPerTest);
        checkQuestions();
        checkSittings();
        checkInterruptedSittings();
        return sortedReport();
    }

private:
    // The tables are read side by side: each adds to a list of its own.
    void add(Severity severity, const QString &table, qint64 row, const QString &text)
    {
        m_found.at(table).append({ severity, table, row, text });
    }
    void error(const QString &table, qint64 row, const QString &text)
    {
        add(Severity::Error, table, row, text);
    }
    void note(const QString &table, qint64 row, const QString &text)
    {
        add(Severity::Note, table, row, text);
    }

    // A server's tables take no file locks; a server that cannot be reached (no driver, no
    // password, no server) is no problem of a table, and stops the check.
    void checkFileSystem()
    {
        if (Database::namesServer(m_dataDir)) {
            const Database server(m_dataDir, {}, Database::Access::Read);
            if (server.reaches(roomSeatTable))
                checkRoomRights(server);
            return;
        }
        if (const QString fs = networkFileSystemOf(m_dataDir); !fs.isEmpty())
            note({}, 0, networkAdvice.arg(m_dataDir, fs));
    }

    // A grading room's server: each of its rights that does not stand as the room gives it,
    // which a room moved into a new database loses.
    void checkRoomRights(const Database &server)
    {
        QStringList wrong;
        try {
            wrong = roomrights::describe(
                roomrights::wrongRights(server, roomversion::rolesOf(server)));
        } catch (const DataDirError &unowned) {
            wrong << unowned.text();
        }
        for (const QString &right : wrong)
            error({}, 0,
                QStringLiteral(
                    "the room's rights: %1 (testdb upgrade gives them, or writes what only an "
                    "administrator may run into admin.sql)")
                    .arg(right));
    }

    // Each file on a connection of its own, on a thread of its own: a failure is met as if
    // they were read one after another, in the order of the tables.
    void readTables()
    {
        const QList<schema::Table> tables = schema::all();
        ReadAhead<bool> reads(tables.size(), int(tables.size()), tables.size(),
            [&](qsizetype i) { return readTable(tables.at(i)); });
        for (const schema::Table &table : tables)
            if (reads.take())
                m_usable << table.name;
    }

    // A table file that cannot serve the program is one problem of its own. A file that
    // fails while its rows are read is no finding: the check cannot go on, and says so.
    // Whether its rows could be read.
    bool readTable(const schema::Table &table)
    {
        std::unique_ptr<Database> files;
        try {
            files = std::make_unique<Database>(
                m_dataDir, QStringList { table.name }, Database::Access::Read);
            if (!hasReadFields(*files, table))
                return false;
        } catch (const MissingRight &) {
            throw; // the check cannot read at all, and says as whom to connect
        } catch (const DamagedFileError &damage) {
            throw DamagedFile(damagedFileText(damage)); // the program would not start either
        } catch (const Failure &failure) {
            error(table.name, 0, withoutFileName(failure.text(), table.name));
            return false;
        }
        requireWholeFile(*files, schema::fileOf(table.name));
        for (const schema::Index &index : table.indexes)
            checkIndex(*files, table, index);
        if (table.readFields.isEmpty())
            return false;
        QSqlQuery query = files->prepare(readRowsSql.value(table.name).arg(files->rowKey()));
        query.setForwardOnly(true);
        runRead(*files, query);
        Row row;
        while (query.next()) {
            readRow(query, table, row);
            take(table.name, row);
        }
        files->finishRead(query);
        if (table.name == QLatin1String("otvet"))
            flushAnswerRun();
        return true;
    }

    QString withoutFileName(QString text, const QString &table) const
    {
        const QString file = schema::filePath(m_dataDir, table);
        if (text.startsWith(file + QStringLiteral(": ")))
            text = text.mid(file.size() + 2);
        return text;
    }

    bool hasReadFields(const Database &files, const schema::Table &table)
    {
        QStringList present = files.fieldsOf(table.name);
        for (QString &field : present)
            field = field.toLower();
        bool all = true;
        for (const schema::Field &field : table.readFields) {
            if (present.contains(field.name.toLower()))
                continue;
            error(table.name, 0, QStringLiteral("the table has no field %1").arg(field.name));
            all = false;
        }
        return all;
    }

    // An index serves when its first columns are the ones that init indexes, whatever its
    // name.
    void checkIndex(const Database &files, const schema::Table &table, const schema::Index &index)
    {
        const QStringList &wanted = index.columns;
        QStringList wantedLower;
        for (const QString &column : wanted)
            wantedLower << column.toLower();
        for (const QStringList &columns : files.indexesOf(table))
            if (columns.mid(0, wantedLower.size()) == wantedLower)
                return;
        note(table.name, 0,
            QStringLiteral("no index on (%1), which testdb init makes: every lookup of the "
                           "program then reads the whole table")
                .arg(wanted.join(QStringLiteral(", "))));
    }

    // Into the row read before, whose lists keep their room: a table may hold millions.
    void readRow(const QSqlQuery &query, const schema::Table &table, Row &row)
    {
        row.values.clear();
        row.readable.clear();
        row.rowKey = query.value(0).toLongLong();
        for (int i = 0; i < table.readFields.size(); ++i) {
            const schema::Field &field = table.readFields.at(i);
            const QVariant value = query.value(i + 1);
            row.values << value;
            row.readable << isReadable(table.name, row.rowKey, field, value);
        }
    }

    bool isReadable(
        const QString &table, qint64 rowKey, const schema::Field &field, const QVariant &value)
    {
        if (value.isNull()) {
            error(table, rowKey,
                QStringLiteral("%1 is empty (null): the program cannot read it").arg(field.name));
            return false;
        }
        if (field.kind == schema::FieldKind::Integer && !isWholeNumber32(value)) {
            error(table, rowKey,
                QStringLiteral("%1 holds %2, which the program cannot read as "
                               "a 32-bit whole number")
                    .arg(field.name, quotedExcerpt(value.toString())));
            return false;
        }
        return true;
    }

    // Keeps of a row only what the cross checks need; texts are checked here and let go.
    void take(const QString &table, const Row &row)
    {
        if (table == "predmet")
            takeEntry(row, m_subjects, -1, nullptr);
        else if (table == "tema")
            takeEntry(row, m_topics, 1, &m_topicsPerSubject);
        else if (table == "nazvanie")
            takeEntry(row, m_tests, 1, &m_testsPerTopic);
        else if (table == "vopros")
            takeQuestion(row);
        else if (table == "otvet")
            takeAnswer(row);
    }

    // parentField -1: the row lies under nothing.
    void takeEntry(
        const Row &row, QList<Entry> &list, int parentField, QHash<qint32, int> *perParent)
    {
        if (perParent && row.has(parentField))
            ++(*perParent)[row.integer(parentField)];
        if (row.allReadable())
            list.append(
                { row.rowKey, row.integer(0), parentField < 0 ? 0 : row.integer(parentField),
                    row.text(parentField < 0 ? 1 : 2) });
    }

    void takeQuestion(const Row &row)
    {
        if (row.has(1))
            ++m_questionsPerTest[row.integer(1)];
        if (row.has(3))
            checkText("vopros", row.rowKey, "the question", row.text(3));
        if (row.allReadable())
            m_questions.append(
                { row.rowKey, row.integer(0), row.integer(1), row.integer(2), row.integer(4) });
    }

    // A question's answers mostly lie one after another: a run of them is counted before it
    // goes into the table of counts.
    void takeAnswer(const Row &row)
    {
        if (row.has(0)) {
            const qint32 question = row.integer(0);
            if (m_answerRun.count > 0 && m_answerRun.question != question)
                flushAnswerRun();
            m_answerRun.question = question;
            ++m_answerRun.count;
        }
        if (row.has(1))
            checkText("otvet", row.rowKey, "the answer", row.text(1));
    }

    void flushAnswerRun()
    {
        if (m_answerRun.count > 0)
            m_answersPerQuestion[m_answerRun.question] += m_answerRun.count;
        m_answerRun.count = 0;
    }

    void checkText(const QString &table, qint64 rowKey, const QString &what, const QString &text)
    {
        if (const QString fault = textFault(text); !fault.isEmpty())
            error(table, rowKey, QStringLiteral("%1 %2: %3").arg(what, quotedExcerpt(text), fault));
    }

    // A missing child table is reported once, not as "nothing under" every row.
    void checkLevel(
        const Level &level, const QList<Entry> &list, const QHash<qint32, int> &children)
    {
        checkDuplicateKeys(level.table, "ID", level.childNoun, list);
        checkDuplicateNames(level, list);
        for (const Entry &entry : list) {
            if (const QString fault = nameFault(entry.name); !fault.isEmpty())
                error(level.table, entry.rowKey,
                    QStringLiteral("%1 %2: %3").arg(level.noun, quotedExcerpt(entry.name), fault));
            if (m_usable.contains(level.childTable) && !children.contains(entry.id))
                error(level.table, entry.rowKey,
                    QStringLiteral("%1 %2 has no %3: %4")
                        .arg(level.noun, quotedExcerpt(entry.name), level.childNoun,
                            level.emptyText));
        }
    }

    // Rows are entries of a table, each with its row key and its ID. They are read where they
    // lie, not copied: a table may hold a million questions.
    template <typename Rows>
    void checkDuplicateKeys(
        const QString &table, const QString &field, const QString &childNoun, const Rows &rows)
    {
        QHash<qint32, qint32> first; // the place of the first row of each key
        first.reserve(rows.size());
        for (qint32 i = 0; i < qint32(rows.size()); ++i) {
            const qint32 key = rows.at(i).id;
            if (const auto found = first.constFind(key); found != first.cend())
                error(table, rows.at(i).rowKey,
                    QStringLiteral("%1 %2 is also the %1 of row %3: the program "
                                   "mixes the %4s of the two")
                        .arg(field)
                        .arg(key)
                        .arg(rows.at(found.value()).rowKey)
                        .arg(childNoun));
            else
                first.insert(key, i);
        }
    }

    // The program finds a topic by its name among the chosen subject's topics, and a test
    // among the chosen topic's tests: a later row of the same name there is never reached.
    // The same name under another subject or topic is no problem.
    void checkDuplicateNames(const Level &level, const QList<Entry> &list)
    {
        QHash<QPair<qint32, QString>, const Entry *> firstInParent;
        for (const Entry &entry : list) {
            const QPair<qint32, QString> key(entry.parent, entry.name);
            if (const Entry *same = firstInParent.value(key))
                error(level.table, entry.rowKey, duplicateText(level, entry, *same));
            else
                firstInParent.insert(key, &entry);
        }
    }

    static QString duplicateText(const Level &level, const Entry &entry, const Entry &first)
    {
        const QString where = level.parentNoun.isEmpty()
            ? QString()
            : QStringLiteral(" under %1 ID %2").arg(level.parentNoun).arg(entry.parent);
        return QStringLiteral("%1 %2 appears again%3 (first at row %4): the program reaches only "
                              "the first")
            .arg(level.noun, quotedExcerpt(entry.name), where)
            .arg(first.rowKey);
    }

    void checkQuestions()
    {
        const bool answersRead = m_usable.contains("otvet");
        checkDuplicateKeys("vopros", "id", "answer", m_questions);

        // The place of the first question of each number in a test: smaller than its row key.
        QHash<QPair<qint32, qint32>, qint32> firstWithNumber;
        firstWithNumber.reserve(m_questions.size());
        for (qint32 i = 0; i < qint32(m_questions.size()); ++i) {
            const QuestionEntry &question = m_questions.at(i);
            const QPair<qint32, qint32> key(question.test, question.number);
            if (const auto found = firstWithNumber.constFind(key); found != firstWithNumber.cend())
                error("vopros", question.rowKey,
                    QStringLiteral("number %1 appears again in test ID %2 (first at row %3): "
                                   "the program shows only the first")
                        .arg(question.number)
                        .arg(question.test)
                        .arg(m_questions.at(found.value()).rowKey));
            else
                firstWithNumber.insert(key, i);
            const int answers = m_answersPerQuestion.value(question.id);
            if (answersRead && answers != answersPerQuestion)
                error("vopros", question.rowKey,
                    QStringLiteral("question id %1 has %2 answers in otvet: it needs exactly %3")
                        .arg(question.id)
                        .arg(answers)
                        .arg(answersPerQuestion));
            if (question.wright < 1 || question.wright > answersPerQuestion)
                error("vopros", question.rowKey,
                    QStringLiteral("wright is %1: it must be 1, 2 or 3").arg(question.wright));
        }
    }

    // A finished sitting whose row res lacks: its result would be lost but for the sitting.
    void checkSittings()
    {
        const QString file = QString::fromLatin1(schema::sittingFile);
        QList<UnstoredResult> unstored;
        try {
            const auto db = Database::withSittings(m_dataDir, {}, Database::Access::Read);
            if (!db)
                return;
            requireWholeFile(*db, file);
            unstored = SittingStore(*db).unstoredResults();
        } catch (const DamagedFile &) {
            throw;
        } catch (const DamagedFileError &damage) {
            throw DamagedFile(damagedFileText(damage));
        } catch (const Failure &failure) {
            error(file, 0, withoutFileName(failure.text(), file));
            return;
        }
        for (const UnstoredResult &result : std::as_const(unstored))
            error(file, 0,
                QStringLiteral("sitting %1 of %2 %3 (%4 / %5 / %6) finished %7 with grade %8, "
                               "but res lacks its result: testdb recover stores it")
                    .arg(result.uuid, result.row.sirname, result.row.name, result.row.predmet,
                        result.row.tema, result.row.nazvanie,
                        result.finished.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm")),
                        result.row.mark));
    }

    // An interrupted sitting whose test changed since it began: the program will not resume
    // it, and closes it when the person starts the test again.
    void checkInterruptedSittings()
    {
        const QString file = QString::fromLatin1(schema::sittingFile);
        if (!m_usable.contains("vopros"))
            return;
        try {
            const auto db = Database::withSittings(m_dataDir, { "vopros" }, Database::Access::Read);
            if (!db || !db->reaches(QStringLiteral("sitting")))
                return;
            QSqlQuery query = db->prepare(staleSittingsSql);
            runRead(*db, query);
            while (query.next())
                note(file, 0,
                    QStringLiteral("sitting %1 of %2 %3 (%4 / %5 / %6), interrupted, began %7 "
                                   "on a test that has changed since (%8): the program will not "
                                   "resume it, and closes it, keeping its answers, when the "
                                   "test is started again")
                        .arg(query.value(0).toString(), query.value(1).toString(),
                            query.value(2).toString(), query.value(3).toString(),
                            query.value(4).toString(), query.value(5).toString(),
                            shownTime(query.value(6)),
                            query.value(7).toInt() != 0
                                ? QStringLiteral("a question it answered is gone")
                                : QStringLiteral("it has %1 questions, the sitting %2")
                                      .arg(query.value(8).toInt())
                                      .arg(query.value(9).toInt())));
            db->finishRead(query);
        } catch (const Failure &failure) {
            // A sitting file that cannot be read is named once, by the check of its results.
            const QString text = withoutFileName(failure.text(), file);
            const QList<Problem> &found = m_found.at(file);
            if (std::none_of(found.cbegin(), found.cend(),
                    [&](const Problem &problem) { return problem.text == text; }))
                error(file, 0, text);
        }
    }

    // Problems of the directory itself first, then by table, then by row; the sittings last.
    CheckReport sortedReport()
    {
        const QStringList order = reportOrder();
        for (const QString &table : order)
            m_report.problems << m_found.at(table);
        std::stable_sort(m_report.problems.begin(), m_report.problems.end(),
            [&](const Problem &a, const Problem &b) {
                const auto ta = order.indexOf(a.table);
                const auto tb = order.indexOf(b.table);
                return ta != tb ? ta < tb : a.row < b.row;
            });
        return m_report;
    }

    static QStringList reportOrder()
    {
        QStringList order { QString() };
        for (const schema::Table &table : schema::all())
            order << table.name;
        order << QString::fromLatin1(schema::sittingFile);
        return order;
    }

    static std::map<QString, QList<Problem>> emptyLists()
    {
        std::map<QString, QList<Problem>> lists;
        for (const QString &table : reportOrder())
            lists[table];
        return lists;
    }

    QString m_dataDir;
    // The problems found per table ("" for the directory): the map itself is only read once
    // made, so that threads may each add to the list of their own table.
    std::map<QString, QList<Problem>> m_found = emptyLists();
    QStringList m_usable; // tables whose rows could be read
    QList<Entry> m_subjects;
    QList<Entry> m_topics;
    QList<Entry> m_tests;
    QList<QuestionEntry> m_questions;
    QHash<qint32, int> m_topicsPerSubject;
    QHash<qint32, int> m_testsPerTopic;
    QHash<qint32, int> m_questionsPerTest;
    QHash<qint32, int> m_answersPerQuestion;
    struct
    {
        qint32 question = 0;
        int count = 0;
    } m_answerRun; // the answers of the question read last, not yet in m_answersPerQuestion
    CheckReport m_report;
};

} // namespace

// A damaged page that the check's own reads never touch (an index, the results) still
// stops the program: the engine's integrity check reads every page of the file. The server
// keeps its own pages whole.
void requireWholeFile(const Database &files, const QString &file)
{
    QStringList findings;
    try {
        findings = files.damageOf(file);
    } catch (const DatabaseError &error) {
        throw DamagedFile(error.text()); // a check that breaks off on a page says as much
    }
    if (findings.isEmpty())
        return;
    throw DamagedFile(
        QStringLiteral("%1: the file is damaged (the engine's integrity check): %2")
            .arg(schema::filePath(files.dataDir(), file), findings.join(QStringLiteral("; "))));
}

QString damagedFileText(const DamagedFileError &damage)
{
    return QStringLiteral("%1: the file is damaged: its first page, with its header and its list "
                          "of tables, does not read (%2)")
        .arg(damage.path(), damage.engineText());
}

QString Problem::describe() const
{
    const QString kind
        = severity == Severity::Error ? QStringLiteral("error") : QStringLiteral("note");
    if (table.isEmpty())
        return QStringLiteral("%1: %2").arg(kind, text);
    const QString where
        = row == 0 ? schema::fileName(table) : QStringLiteral("%1 row %2").arg(table).arg(row);
    return QStringLiteral("%1: %2: %3").arg(kind, where, text);
}

int CheckReport::count(Problem::Severity severity) const
{
    return int(std::count_if(problems.cbegin(), problems.cend(),
        [&](const Problem &p) { return p.severity == severity; }));
}

QString CheckReport::summary() const
{
    const int errors = count(Severity::Error);
    const int notes = count(Severity::Note);
    if (errors == 0 && notes == 0)
        return QStringLiteral("check: no problems");
    return QStringLiteral("check: %1, %2").arg(counted(errors, "problem"), counted(notes, "note"));
}

CheckReport checkDataDir(const QString &dataDir)
{
    const QFileInfo dir(dataDir);
    if (!dir.isDir() || !dir.isReadable() || !QDir(dataDir).isReadable())
        throw FileError(QStringLiteral("%1: no readable data directory").arg(dataDir));
    return Checker(dataDir).run();
}

void writeReport(const CheckReport &report, std::FILE *out)
{
    QByteArray text;
    for (const Problem &problem : report.problems)
        text += problem.describe().toUtf8() + '\n';
    text += report.summary().toUtf8() + '\n';
    if (std::fwrite(text.constData(), 1, size_t(text.size()), out) != size_t(text.size())
        || std::fflush(out) != 0)
        throw FileError(QStringLiteral("cannot write the report: %1").arg(qt_error_string(errno)));
}
