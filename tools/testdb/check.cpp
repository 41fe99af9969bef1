#include "testdb/check.h"

#include "catalogue/database.h"
#include "catalogue/schema.h"
#include "testdb/errors.h"
#include "testdb/names.h"
#include "testdb/networkfs.h"
#include "testdb/output.h"
#include "testdb/question.h"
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
#include <memory>

namespace {

using Severity = Problem::Severity;

// The fields the program reads, in the order of schema::Table::readFields.
const QHash<QString, QString> readRowsSql = {
    { "predmet", "select rowid, ID, name from predmet order by rowid" },
    { "tema", "select rowid, ID, id_p, name from tema order by rowid" },
    { "nazvanie", "select rowid, ID, id_t, name from nazvanie order by rowid" },
    { "vopros", "select rowid, id, id_t, number, name, wright from vopros order by rowid" },
    { "otvet", "select rowid, Id_v, name from otvet order by rowid" },
};
const QString indexListSql = QStringLiteral("select name from pragma_index_list(?, ?)");
const QString indexColumnsSql
    = QStringLiteral("select name from pragma_index_info(?, ?) order by seqno");

const QString networkAdvice = QStringLiteral(
    "%1 lies on a network file system (%2): SQLite's file locks cannot be trusted there, so "
    "copies of the program that share it may damage the tables; the safe way to share a "
    "data directory is the server setup (data/server.conf with a PostgreSQL server, coming "
    "soon)");

// One row as read: its rowid, its fields, and per field whether the program can read it.
struct Row
{
    qint64 rowid = 0;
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
    qint64 rowid = 0;
    qint32 id = 0;
    qint32 parent = 0;
    QString name;
};

// What the cross checks need of a question; its text is checked as it is read.
struct QuestionEntry
{
    qint64 rowid = 0;
    qint32 id = 0;
    qint32 test = 0;
    qint32 number = 0;
    qint32 wright = 0;
};

using KeyOfRow = QPair<qint64, qint32>; // a row's rowid and its key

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

QStringList readColumn(const Database &files, const QString &sql, const QVariantList &values)
{
    QSqlQuery query = files.prepare(sql);
    query.setForwardOnly(true);
    for (int i = 0; i < values.size(); ++i)
        query.bindValue(i, values.at(i));
    runRead(files, query);
    QStringList column;
    while (query.next())
        column << query.value(0).toString().toLower();
    files.finishRead(query);
    return column;
}

// The indexes of a table, each as its lower-case column names in order.
QList<QStringList> indexesOf(const Database &files, const QString &table, const QString &schema)
{
    QList<QStringList> indexes;
    for (const QString &index : readColumn(files, indexListSql, { table, schema }))
        indexes << readColumn(files, indexColumnsSql, { index, schema });
    return indexes;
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
        for (const schema::Table &table : schema::all())
            readTable(table);
        checkLevel(subjectLevel, m_subjects, m_topicsPerSubject);
        checkLevel(topicLevel, m_topics, m_testsPerTopic);
        checkLevel(testLevel, m_tests, m_questionsPerTest);
        checkQuestions();
        return sortedReport();
    }

private:
    void add(Severity severity, const QString &table, qint64 row, const QString &text)
    {
        m_report.problems.append({ severity, table, row, text });
    }
    void error(const QString &table, qint64 row, const QString &text)
    {
        add(Severity::Error, table, row, text);
    }
    void note(const QString &table, qint64 row, const QString &text)
    {
        add(Severity::Note, table, row, text);
    }

    void checkFileSystem()
    {
        if (const QString fs = networkFileSystemOf(m_dataDir); !fs.isEmpty())
            note({}, 0, networkAdvice.arg(m_dataDir, fs));
    }

    // A table file that cannot serve the program is one problem of its own. A file that
    // fails while its rows are read is no finding: the check cannot go on, and says so.
    void readTable(const schema::Table &table)
    {
        std::unique_ptr<Database> files;
        try {
            files = std::make_unique<Database>(
                m_dataDir, QStringList { table.name }, Database::Access::Read);
            if (!hasReadFields(*files, table))
                return;
        } catch (const Failure &failure) {
            error(table.name, 0, withoutFileName(failure.text(), table.name));
            return;
        }
        for (const schema::Index &index : table.indexes)
            checkIndex(*files, table, index);
        if (table.readFields.isEmpty())
            return;
        m_usable << table.name;
        QSqlQuery query = files->prepare(readRowsSql.value(table.name));
        query.setForwardOnly(true);
        runRead(*files, query);
        while (query.next())
            take(table.name, readRow(query, table));
        files->finishRead(query);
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
        for (const QStringList &columns : indexesOf(files, table.name, table.name))
            if (columns.mid(0, wantedLower.size()) == wantedLower)
                return;
        note(table.name, 0,
            QStringLiteral("no index on (%1), which testdb init makes: every lookup of the "
                           "program then reads the whole table")
                .arg(wanted.join(QStringLiteral(", "))));
    }

    Row readRow(const QSqlQuery &query, const schema::Table &table)
    {
        Row row;
        row.rowid = query.value(0).toLongLong();
        for (int i = 0; i < table.readFields.size(); ++i) {
            const schema::Field &field = table.readFields.at(i);
            const QVariant value = query.value(i + 1);
            row.values << value;
            row.readable << isReadable(table.name, row.rowid, field, value);
        }
        return row;
    }

    bool isReadable(
        const QString &table, qint64 rowid, const schema::Field &field, const QVariant &value)
    {
        if (value.isNull()) {
            error(table, rowid,
                QStringLiteral("%1 is empty (null): the program cannot read it").arg(field.name));
            return false;
        }
        if (field.kind == schema::FieldKind::Integer && !isWholeNumber32(value)) {
            error(table, rowid,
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
            list.append({ row.rowid, row.integer(0), parentField < 0 ? 0 : row.integer(parentField),
                row.text(parentField < 0 ? 1 : 2) });
    }

    void takeQuestion(const Row &row)
    {
        if (row.has(1))
            ++m_questionsPerTest[row.integer(1)];
        if (row.has(3))
            checkText("vopros", row.rowid, "the question", row.text(3));
        if (row.allReadable())
            m_questions.append(
                { row.rowid, row.integer(0), row.integer(1), row.integer(2), row.integer(4) });
    }

    void takeAnswer(const Row &row)
    {
        if (row.has(0))
            ++m_answersPerQuestion[row.integer(0)];
        if (row.has(1))
            checkText("otvet", row.rowid, "the answer", row.text(1));
    }

    void checkText(const QString &table, qint64 rowid, const QString &what, const QString &text)
    {
        if (const QString fault = textFault(text); !fault.isEmpty())
            error(table, rowid, QStringLiteral("%1 %2: %3").arg(what, quotedExcerpt(text), fault));
    }

    // A missing child table is reported once, not as "nothing under" every row.
    void checkLevel(
        const Level &level, const QList<Entry> &list, const QHash<qint32, int> &children)
    {
        checkDuplicateKeys(level.table, "ID", level.childNoun, keysOf(list));
        checkDuplicateNames(level, list);
        for (const Entry &entry : list) {
            if (const QString fault = nameFault(entry.name); !fault.isEmpty())
                error(level.table, entry.rowid,
                    QStringLiteral("%1 %2: %3").arg(level.noun, quotedExcerpt(entry.name), fault));
            if (m_usable.contains(level.childTable) && !children.contains(entry.id))
                error(level.table, entry.rowid,
                    QStringLiteral("%1 %2 has no %3: %4")
                        .arg(level.noun, quotedExcerpt(entry.name), level.childNoun,
                            level.emptyText));
        }
    }

    static QList<KeyOfRow> keysOf(const QList<Entry> &list)
    {
        QList<KeyOfRow> keys;
        for (const Entry &entry : list)
            keys.append({ entry.rowid, entry.id });
        return keys;
    }

    void checkDuplicateKeys(const QString &table, const QString &field, const QString &childNoun,
        const QList<KeyOfRow> &keys)
    {
        QHash<qint32, qint64> first;
        for (const auto &[rowid, key] : keys) {
            if (const auto found = first.constFind(key); found != first.cend())
                error(table, rowid,
                    QStringLiteral("%1 %2 is also the %1 of row %3: the program "
                                   "mixes the %4s of the two")
                        .arg(field)
                        .arg(key)
                        .arg(found.value())
                        .arg(childNoun));
            else
                first.insert(key, rowid);
        }
    }

    // The program finds a topic by its name among the chosen subject's topics, and a test
    // among the chosen topic's tests: a later row of the same name there is never reached.
    // The same name under another subject or topic is no problem.
    void checkDuplicateNames(const Level &level, const QList<Entry> &list)
    {
        QHash<QPair<qint32, QString>, const Entry *> firstInParent;
        for (const Entry &entry : list) {
            const QPair key(entry.parent, entry.name);
            if (const Entry *same = firstInParent.value(key))
                error(level.table, entry.rowid, duplicateText(level, entry, *same));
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
            .arg(first.rowid);
    }

    void checkQuestions()
    {
        const bool answersRead = m_usable.contains("otvet");
        QList<KeyOfRow> keys;
        for (const QuestionEntry &question : std::as_const(m_questions))
            keys.append({ question.rowid, question.id });
        checkDuplicateKeys("vopros", "id", "answer", keys);

        QHash<QPair<qint32, qint32>, qint64> firstWithNumber;
        for (const QuestionEntry &question : std::as_const(m_questions)) {
            const QPair key(question.test, question.number);
            if (const auto found = firstWithNumber.constFind(key); found != firstWithNumber.cend())
                error("vopros", question.rowid,
                    QStringLiteral("number %1 appears again in test ID %2 (first at row %3): "
                                   "the program shows only the first")
                        .arg(question.number)
                        .arg(question.test)
                        .arg(found.value()));
            else
                firstWithNumber.insert(key, question.rowid);
            const int answers = m_answersPerQuestion.value(question.id);
            if (answersRead && answers != answersPerQuestion)
                error("vopros", question.rowid,
                    QStringLiteral("question id %1 has %2 answers in otvet: it needs exactly %3")
                        .arg(question.id)
                        .arg(answers)
                        .arg(answersPerQuestion));
            if (question.wright < 1 || question.wright > answersPerQuestion)
                error("vopros", question.rowid,
                    QStringLiteral("wright is %1: it must be 1, 2 or 3").arg(question.wright));
        }
    }

    // Problems of the directory itself first, then by table, then by row.
    CheckReport sortedReport()
    {
        QStringList order { QString() };
        for (const schema::Table &table : schema::all())
            order << table.name;
        std::stable_sort(m_report.problems.begin(), m_report.problems.end(),
            [&](const Problem &a, const Problem &b) {
                const auto ta = order.indexOf(a.table);
                const auto tb = order.indexOf(b.table);
                return ta != tb ? ta < tb : a.row < b.row;
            });
        return m_report;
    }

    QString m_dataDir;
    QStringList m_usable; // tables whose rows could be read
    QList<Entry> m_subjects;
    QList<Entry> m_topics;
    QList<Entry> m_tests;
    QList<QuestionEntry> m_questions;
    QHash<qint32, int> m_topicsPerSubject;
    QHash<qint32, int> m_testsPerTopic;
    QHash<qint32, int> m_questionsPerTest;
    QHash<qint32, int> m_answersPerQuestion;
    CheckReport m_report;
};

} // namespace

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
