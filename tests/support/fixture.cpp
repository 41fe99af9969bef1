#include "support/fixture.h"

#include "catalogue/database.h"
#include "catalogue/dialect.h"
#include "catalogue/schema.h"
#include "catalogue/serverconf.h"
#include "support/pgcluster.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTest>
#include <QThread>
#include <QUuid>
#include <cstdio>
#include <ftw.h>

namespace {

// Runs fn on a connection of its own to one file, closed again afterwards.
template <typename Fn> auto withFile(const QString &path, Fn fn)
{
    const QString name = QUuid::createUuid().toString();
    struct Remove
    {
        QString name;
        ~Remove() { QSqlDatabase::removeDatabase(name); }
    } remove { name };
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
    db.setDatabaseName(path);
    if (!db.open())
        qFatal("cannot open %s: %s", qPrintable(path), qPrintable(db.lastError().text()));
    struct Close
    {
        QSqlDatabase &db;
        ~Close() { db.close(); }
    } close { db };
    return fn(db);
}

} // namespace

DataDir::DataDir(schema::Engine engine)
    : DataDir(engine == schema::Engine::Files)
{
    if (engine == schema::Engine::Files)
        return;
    m_server = std::make_unique<PgDatabase>();
    const PgConnection admin(m_server->connectionString());
    for (const schema::Table &table : schema::all())
        admin.execAll(Dialect::ofServer()->createSql(table));
    QFile conf(file(QString::fromLatin1(serverconf::fileName)));
    if (!conf.open(QIODevice::WriteOnly) || conf.write(m_server->connectionString().toUtf8()) < 0)
        qFatal("cannot write %s", qPrintable(conf.fileName()));
}

DataDir::~DataDir() = default;

QString DataDir::rowKey() const
{
    return m_server ? QString::fromLatin1(schema::serverRowKey) : QStringLiteral("rowid");
}

// Runs fn on a connection of its own to the table's file, or to the server.
template <typename Fn> auto DataDir::withTable(const QString &table, Fn fn) const
{
    if (!m_server)
        return withFile(file(schema::fileOf(table) + ".db"), fn);
    const PgConnection server(m_server->connectionString());
    QSqlDatabase db = server.db();
    return fn(db);
}

DataDir::DataDir(bool withTables)
{
    QDir(m_dir.path()).mkdir(QStringLiteral("data"));
    qputenv("XDG_DATA_HOME", QFile::encodeName(home()));
    if (withTables)
        createTables(data());
}

void DataDir::createTables(const QString &dataDir)
{
    for (const schema::Table &table : schema::all())
        Database::createTableFile(dataDir, table);
}

void DataDir::addSittingTables()
{
    if (!m_server) {
        Database::createSittingFile(data());
        return;
    }
    const PgConnection admin(m_server->connectionString());
    admin.execAll(Dialect::ofServer()->sittingSql());
}

void DataDir::refuseResults()
{
    exec("res",
        m_server ? QStringLiteral(
            "create function refuse() returns trigger language plpgsql as $$ begin raise "
            "exception 'results are closed'; end $$; create trigger refuse before insert on res "
            "for each row execute function refuse()")
                 : QStringLiteral("create trigger refuse before insert on res begin select "
                                  "raise(abort, 'results are closed'); end"));
}

void DataDir::allowResults()
{
    exec("res",
        m_server ? "drop trigger refuse on res; drop function refuse()" : "drop trigger refuse");
}

void DataDir::exec(const QString &table, const QString &sql, const QVariantList &values)
{
    withTable(table, [&](QSqlDatabase &db) {
        QSqlQuery q(db);
        // The server prepares no schema statement: one without values runs as it stands.
        if (values.isEmpty()) {
            if (!q.exec(sql))
                qFatal("%s: %s", qPrintable(sql), qPrintable(q.lastError().text()));
            return;
        }
        if (!q.prepare(sql))
            qFatal("%s: %s", qPrintable(sql), qPrintable(q.lastError().text()));
        for (const QVariant &v : values)
            q.addBindValue(v);
        if (!q.exec())
            qFatal("%s: %s", qPrintable(sql), qPrintable(q.lastError().text()));
    });
}

QList<QStringList> DataDir::rows(const QString &table, const QString &sql) const
{
    return withTable(table, [&](QSqlDatabase &db) {
        QList<QStringList> out;
        QSqlQuery q(db);
        if (!q.exec(sql))
            qFatal("%s: %s", qPrintable(sql), qPrintable(q.lastError().text()));
        while (q.next()) {
            QStringList row;
            for (int i = 0; i < q.record().count(); ++i)
                row << q.value(i).toString();
            out << row;
        }
        return out;
    });
}

int DataDir::addSubject(const QString &name)
{
    const int id = m_nextId++;
    exec("predmet", "insert into predmet (ID, name) values (?, ?)", { id, name });
    return id;
}

int DataDir::addTopic(int subjectId, const QString &name)
{
    const int id = m_nextId++;
    exec("tema", "insert into tema (ID, id_p, name) values (?, ?, ?)", { id, subjectId, name });
    return id;
}

int DataDir::addTest(int topicId, const QString &name)
{
    const int id = m_nextId++;
    exec("nazvanie", "insert into nazvanie (ID, id_t, name) values (?, ?, ?)",
        { id, topicId, name });
    return id;
}

int DataDir::addQuestion(
    int testId, int number, const QString &text, int wright, const QStringList &answers)
{
    const int id = m_nextId++;
    exec("vopros", "insert into vopros (id, id_t, number, name, wright) values (?, ?, ?, ?, ?)",
        { id, testId, number, text, wright });
    for (const QString &answer : answers)
        exec("otvet", "insert into otvet (Id_v, name) values (?, ?)", { id, answer });
    return id;
}

int DataDir::addSimpleTest(const QString &subject, const QString &topic, const QString &test, int n)
{
    const int testId = addTest(addTopic(addSubject(subject), topic), test);
    for (int k = 1; k <= n; ++k) {
        const QString q = QStringLiteral("Вопрос %1").arg(k);
        addQuestion(testId, k, q, 1 + k % 3,
            { q + QStringLiteral(" ответ 1"), q + QStringLiteral(" ответ 2"),
                q + QStringLiteral(" ответ 3") });
    }
    return testId;
}

void DataDir::writeOptions(const QByteArray &bytes)
{
    QFile f(file("option.txt"));
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(bytes) != bytes.size())
        qFatal("cannot write option.txt");
}

QByteArray DataDir::readOptions() const
{
    QFile f(file("option.txt"));
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return f.readAll();
}

void DataDir::removeFile(const QString &name)
{
    QFile::remove(file(name));
}

QList<QStringList> DataDir::results() const
{
    return rows("res",
        "select Sirname, Name, Mark, Predmet, Tema, Nazvanie, DateTest from res order by "
            + rowKey());
}

void DataDir::leaveHotJournal(const QString &table) const
{
    const QString path = file(table + ".db");
    const QString journal = path + "-journal";
    const qint64 sizeBefore = QFileInfo(path).size();
    QProcess writer;
    writer.start(QStringLiteral("sqlite3"), { path });
    if (!writer.waitForStarted())
        qFatal("cannot start sqlite3: %s", qPrintable(writer.errorString()));
    // A small page cache makes the writer change the file itself before it commits.
    writer.write("pragma cache_size = 2;\nbegin;\n");
    writer.write(QStringLiteral("delete from %1;\n").arg(table).toUtf8());
    writer.write(QStringLiteral("create table filler (x); insert into filler with recursive "
                                "n(i) as (select 1 union all select i + 1 from n where i < "
                                "20000) select hex(randomblob(200)) from n;\n")
                     .toUtf8());
    writer.waitForBytesWritten();
    const QDeadlineTimer deadline(20000);
    while (!(QFileInfo(journal).size() > 0 && QFileInfo(path).size() > sizeBefore)) {
        if (deadline.hasExpired() || writer.state() != QProcess::Running)
            qFatal("the writer on %s left no journal", qPrintable(path));
        QThread::msleep(5);
    }
    writer.kill();
    writer.waitForFinished();
    if (!QFileInfo::exists(journal))
        qFatal("no journal left beside %s", qPrintable(path));
}

void DataDir::damageMiddlePage(const QString &table) const
{
    damageMiddlePageOf(file(table + ".db"));
}

void DataDir::damageMiddlePageOf(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadWrite))
        qFatal("cannot open %s", qPrintable(f.fileName()));
    const qint64 pageSize = 4096;
    const qint64 pages = f.size() / pageSize;
    if (pages < 3)
        qFatal("%s has only %lld pages", qPrintable(f.fileName()), pages);
    f.seek(pages / 2 * pageSize);
    f.write(QByteArray(pageSize, '\x5a'));
}

ScratchDir::ScratchDir()
{
    m_dir.setAutoRemove(false);
}

ScratchDir::~ScratchDir()
{
    // Walks the raw bytes of every name, children before their folder, links not followed.
    const auto removeEntry = [](const char *path, const struct stat *, int, FTW *) {
        return std::remove(path) == 0 ? 0 : -1;
    };
    if (::nftw(QFile::encodeName(m_dir.path()).constData(), removeEntry, 16, FTW_DEPTH | FTW_PHYS)
        != 0)
        qWarning("cannot remove %s", qPrintable(m_dir.path()));
}
