/*
 * Fills a data directory's tables directly with SQL. Files owns one SQLite connection and its
 * transaction: building it attaches the table files and begins, statements prepared from it run
 * inside, and destroying it before commit rolls the rows back, so an exception leaves no partial
 * data. appendResults turns to the server instead when serverconf finds a configuration in the
 * directory, while addTest always writes to the files.
 */
#include "copies/bulkdata.h"

#include "catalogue/database.h"
#include "catalogue/serverconf.h"
#include "common/failure.h"

#include <QDir>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QUuid>
#include <QVariant>

namespace bulk {

namespace {

const QString insertResult
    = QStringLiteral("insert into res (Sirname, Name, Mark, Predmet, Tema, Nazvanie, DateTest) "
                     "values (?, 'Имя', '4', 'Предмет', 'Тема', 'Тест', ?)");
// On a server the rows are made by the server itself, in one statement.
const QString insertServerResults = QStringLiteral(
    "insert into res (Sirname, Name, Mark, Predmet, Tema, Nazvanie, DateTest) "
    "select 'Фамилия ' || k, 'Имя', '4', 'Предмет', 'Тема', 'Тест', cast(? as date) "
    "from generate_series(?::integer, ?::integer) as k");
const QString insertSubject = QStringLiteral("insert into predmet (ID, name) values (?, ?)");
const QString insertTopic = QStringLiteral("insert into tema (ID, id_p, name) values (?, ?, ?)");
const QString insertTest = QStringLiteral("insert into nazvanie (ID, id_t, name) values (?, ?, ?)");
// wright is fixed at 1, so the answer that addTest inserts first is the right one.
const QString insertQuestion
    = QStringLiteral("insert into vopros (id, id_t, number, name, wright) values (?, ?, ?, ?, 1)");
const QString insertAnswer = QStringLiteral("insert into otvet (Id_v, name) values (?, ?)");
// The maximum spans four tables, so the ids counted up from it are free in each of them. An empty
// table gives a null maximum, which coalesce turns into 0. otvet is left out because its insert
// names no id.
const QString largestId = QStringLiteral(
    "select max(m) from (select coalesce(max(ID), 0) as m from predmet union all "
    "select coalesce(max(ID), 0) from tema union all select coalesce(max(ID), 0) from nazvanie "
    "union all select coalesce(max(id), 0) from vopros)");

[[noreturn]] void fail(const QString &what, const QSqlError &error)
{
    throw DatabaseError(what + QStringLiteral(": ") + error.text());
}

// One connection with the named table files of dataDir attached; everything it runs between
// begin and commit is one transaction over all of them.
class Files
{
public:
    // The main database is an empty one in memory, so the unqualified table names in the
    // statements resolve to the attached files. The path is bound as a value, but the schema name
    // is joined into the SQL, so tables must hold plain identifiers.
    Files(const QString &dataDir, const QStringList &tables)
        : m_name(QUuid::createUuid().toString())
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_name);
        db.setDatabaseName(QStringLiteral(":memory:"));
        if (!db.open())
            fail(QStringLiteral("open"), db.lastError());
        for (const QString &table : tables)
            run(QStringLiteral("attach database ? as ") + table,
                { QDir(dataDir).filePath(table + QStringLiteral(".db")) });
        run(QStringLiteral("begin"));
    }
    ~Files()
    {
        {
            // The inner block ends this handle before removeDatabase, which needs every handle and
            // query of the connection gone.
            QSqlDatabase db = QSqlDatabase::database(m_name, false);
            if (!m_committed)
                QSqlQuery(db).exec(QStringLiteral("rollback"));
            db.close();
        }
        QSqlDatabase::removeDatabase(m_name);
    }
    Files(const Files &) = delete;
    Files &operator=(const Files &) = delete;

    QSqlQuery prepare(const QString &sql)
    {
        QSqlQuery q(QSqlDatabase::database(m_name, false));
        if (!q.prepare(sql))
            fail(sql, q.lastError());
        return q;
    }
    // Values bind by position from 0, so their order must follow the question marks. One prepared
    // query can be executed again with new values.
    static void exec(QSqlQuery &q, const QVariantList &values)
    {
        for (int i = 0; i < values.size(); ++i)
            q.bindValue(i, values[i]);
        if (!q.exec())
            fail(q.lastQuery(), q.lastError());
    }
    void run(const QString &sql, const QVariantList &values = {})
    {
        QSqlQuery q = prepare(sql);
        exec(q, values);
    }
    qint64 scalar(const QString &sql)
    {
        QSqlQuery q = prepare(sql);
        exec(q, {});
        if (!q.next())
            fail(sql, q.lastError());
        return q.value(0).toLongLong();
    }
    void commit()
    {
        run(QStringLiteral("commit"));
        // Reached only when the commit succeeded; after a failed one the destructor still rolls
        // back.
        m_committed = true;
    }

private:
    // Qt replaces a connection added under a name already in use, so each object takes a unique
    // one.
    QString m_name;
    bool m_committed = false;
};

} // namespace

// insertServerResults builds the same text in SQL; change both together.
QString surnameOf(int k)
{
    return QStringLiteral("Фамилия %1").arg(k);
}

void appendResults(const QString &dataDir, int count, int first, const QString &date)
{
    if (!serverconf::pathIn(dataDir).isEmpty()) {
        const Database server(dataDir, { QStringLiteral("res") }, Database::Access::Write);
        // generate_series includes its upper bound: first 11 and count 5 give rows 11 to 15. A
        // second run would append the rows again, hence Rerun::Never.
        server.runBound(
            insertServerResults, { date, first, first + count - 1 }, Database::Rerun::Never);
        return;
    }
    Files files(dataDir, { QStringLiteral("res") });
    // Declared after files, so the query is destroyed before the connection is removed.
    QSqlQuery q = files.prepare(insertResult);
    for (int k = first; k < first + count; ++k)
        Files::exec(q, { surnameOf(k), date });
    files.commit();
}

void addTest(const QString &dataDir, const QString &subject, const QString &topic,
    const QString &test, int questions)
{
    Files files(dataDir,
        { QStringLiteral("predmet"), QStringLiteral("tema"), QStringLiteral("nazvanie"),
            QStringLiteral("vopros"), QStringLiteral("otvet") });
    qint64 id = files.scalar(largestId);
    // With 40 as the largest stored id, the subject gets 41, the topic 42, the test 43 and the
    // questions 44 onwards.
    const qint64 subjectId = ++id, topicId = ++id, testId = ++id;
    files.run(insertSubject, { subjectId, subject });
    files.run(insertTopic, { topicId, subjectId, topic });
    files.run(insertTest, { testId, topicId, test });
    QSqlQuery question = files.prepare(insertQuestion);
    QSqlQuery answer = files.prepare(insertAnswer);
    for (int number = 1; number <= questions; ++number) {
        const qint64 questionId = ++id;
        const QString text = QStringLiteral("Вопрос %1").arg(number);
        Files::exec(question, { questionId, testId, number, text });
        for (int k = 1; k <= 3; ++k)
            Files::exec(answer, { questionId, text + QStringLiteral(" ответ %1").arg(k) });
    }
    files.commit();
}

} // namespace bulk
