#include "testdb/check.h"

#include "catalogue/database.h"
#include "catalogue/schema.h"
#include "testdb/errors.h"
#include "testdb/output.h"
#include "testdb/question.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QPair>
#include <algorithm>
#include <limits>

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

struct Row
{
    qint64 rowid = 0;
    QVariantList values;
    QList<bool> readable; // per field: a value the program can read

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

struct QuestionEntry
{
    qint64 rowid = 0;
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
};

const Level subjectLevel { "predmet", "subject", {}, "the program answers that it has no tests",
    "topic" };
const Level topicLevel { "tema", "topic", "subject", "the program answers that it has no tests",
    "test" };
const Level testLevel { "nazvanie", "test", "topic", "the program answers that it has no questions",
    "question" };

bool isWholeNumber32(const QVariant &value)
{
    if (value.typeId() != QMetaType::LongLong && value.typeId() != QMetaType::Int)
        return false;
    const qlonglong n = value.toLongLong();
    return n >= std::numeric_limits<qint32>::min() && n <= std::numeric_limits<qint32>::max();
}

QString quoted(const QString &text)
{
    return QLatin1Char('"') + text + QLatin1Char('"');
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
        for (const schema::Table &table : schema::all())
            readTable(table);
        const QList<Entry> subjects = entries("predmet", -1);
        const QList<Entry> topics = entries("tema", 1);
        const QList<Entry> tests = entries("nazvanie", 1);
        const QList<QuestionEntry> questions = questionEntries();
        checkLevel(subjectLevel, subjects, "tema");
        checkLevel(topicLevel, topics, "nazvanie");
        checkLevel(testLevel, tests, "vopros");
        checkQuestions(questions);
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

    // Reads a table's rows, or reports why its file cannot serve the program.
    void readTable(const schema::Table &table)
    {
        try {
            Database files(m_dataDir, { table.name }, Database::Access::Read);
            if (!hasReadFields(files, table) || table.readFields.isEmpty())
                return;
            QSqlQuery query = files.prepare(readRowsSql.value(table.name));
            query.setForwardOnly(true);
            Database::run(query);
            QList<Row> &rows = m_rows[table.name];
            m_usable << table.name;
            while (query.next())
                rows.append(readRow(query, table));
        } catch (const Failure &failure) {
            const QString file = schema::filePath(m_dataDir, table.name);
            QString text = failure.text();
            if (text.startsWith(file + QStringLiteral(": ")))
                text = text.mid(file.size() + 2);
            error(table.name, 0, text);
        }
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
                    .arg(field.name, quoted(value.toString())));
            return false;
        }
        return true;
    }

    // Subjects, topics or tests whose fields can all be read; parentField -1: none.
    QList<Entry> entries(const QString &table, int parentField) const
    {
        QList<Entry> out;
        const int nameField = parentField < 0 ? 1 : 2;
        for (const Row &row : m_rows.value(table))
            if (row.allReadable())
                out.append({ row.rowid, row.integer(0),
                    parentField < 0 ? 0 : row.integer(parentField), row.text(nameField) });
        return out;
    }

    QList<QuestionEntry> questionEntries() const
    {
        QList<QuestionEntry> out;
        for (const Row &row : m_rows.value("vopros"))
            if (row.allReadable())
                out.append(
                    { row.rowid, row.integer(0), row.integer(1), row.integer(2), row.integer(4) });
        return out;
    }

    // How many rows of a table lie under each key, counted by the field that holds it.
    QHash<qint32, int> childCounts(const QString &table, int keyField) const
    {
        QHash<qint32, int> counts;
        for (const Row &row : m_rows.value(table))
            if (row.has(keyField))
                ++counts[row.integer(keyField)];
        return counts;
    }

    // A missing child table is reported once, not as "nothing under" every row.
    void checkLevel(const Level &level, const QList<Entry> &list, const QString &childTable)
    {
        checkDuplicateKeys(level.table, "ID", level.childNoun, keysOf(list));
        checkDuplicateNames(level, list);
        const QHash<qint32, int> children = childCounts(childTable, 1);
        for (const Entry &entry : list) {
            checkName(level, entry);
            if (m_usable.contains(childTable) && !children.contains(entry.id))
                error(level.table, entry.rowid,
                    QStringLiteral("%1 %2 has no %3: %4")
                        .arg(level.noun, quoted(entry.name), level.childNoun, level.emptyText));
        }
    }

    static QList<QPair<qint64, qint32>> keysOf(const QList<Entry> &list)
    {
        QList<QPair<qint64, qint32>> keys;
        for (const Entry &entry : list)
            keys.append({ entry.rowid, entry.id });
        return keys;
    }

    void checkDuplicateKeys(const QString &table, const QString &field, const QString &childNoun,
        const QList<QPair<qint64, qint32>> &keys)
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
            .arg(level.noun, quoted(entry.name), where)
            .arg(first.rowid);
    }

    void checkName(const Level &level, const Entry &entry)
    {
        if (entry.name.isEmpty() || entry.name == QStringLiteral(" "))
            error(level.table, entry.rowid,
                QStringLiteral("the %1's name is %2: the program refuses to choose it")
                    .arg(level.noun, entry.name.isEmpty() ? "empty" : "a single blank"));
        else if (entry.name.size() > schema::maxNameLength)
            error(level.table, entry.rowid,
                QStringLiteral("%1 name %2 is %3 characters long: the program's lists take at "
                               "most %4 typed characters")
                    .arg(level.noun, quoted(entry.name))
                    .arg(entry.name.size())
                    .arg(schema::maxNameLength));
    }

    void checkQuestions(const QList<QuestionEntry> &questions)
    {
        const QHash<qint32, int> answersPerId = childCounts("otvet", 0);
        const bool answersRead = m_usable.contains("otvet");
        QList<QPair<qint64, qint32>> keys;
        for (const QuestionEntry &question : questions)
            keys.append({ question.rowid, question.id });
        checkDuplicateKeys("vopros", "id", "answer", keys);

        QHash<QPair<qint32, qint32>, qint64> firstWithNumber;
        for (const QuestionEntry &question : questions) {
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
            const int answers = answersPerId.value(question.id);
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

    CheckReport sortedReport()
    {
        QStringList order;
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
    QHash<QString, QList<Row>> m_rows;
    QStringList m_usable; // tables whose rows could be read
    CheckReport m_report;
};

} // namespace

QString Problem::describe() const
{
    const QString kind
        = severity == Severity::Error ? QStringLiteral("error") : QStringLiteral("note");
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
