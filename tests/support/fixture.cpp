#include "support/fixture.h"

#include <QDir>
#include <QFile>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTest>
#include <QUuid>

namespace {

const char *const tableDefinitions[][2] = {
    { "predmet", "create table predmet (ID integer, name text)" },
    { "tema", "create table tema (ID integer, id_p integer, name text)" },
    { "nazvanie", "create table nazvanie (ID integer, id_t integer, name text)" },
    { "vopros",
        "create table vopros (id integer, id_t integer, number integer, name text, "
        "wright integer)" },
    { "otvet", "create table otvet (Id_v integer, name text)" },
    { "res",
        "create table res (Sirname text, Name text, Mark text, Predmet text, Tema text, "
        "Nazvanie text, DateTest date)" },
};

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

DataDir::DataDir(bool withTables)
{
    QDir(m_dir.path()).mkdir(QStringLiteral("data"));
    qputenv("XDG_DATA_HOME", QFile::encodeName(home()));
    if (withTables)
        createTables(data());
}

void DataDir::createTables(const QString &dataDir)
{
    for (const auto &definition : tableDefinitions) {
        const QString path = dataDir + QLatin1Char('/') + QLatin1String(definition[0]) + ".db";
        withFile(path, [&](QSqlDatabase &db) {
            QSqlQuery q(db);
            if (!q.exec(QString::fromLatin1(definition[1])))
                qFatal("%s", qPrintable(q.lastError().text()));
        });
    }
}

void DataDir::exec(const QString &table, const QString &sql, const QVariantList &values)
{
    withFile(file(table + ".db"), [&](QSqlDatabase &db) {
        QSqlQuery q(db);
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
    return withFile(file(table + ".db"), [&](QSqlDatabase &db) {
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
        "select Sirname, Name, Mark, Predmet, Tema, Nazvanie, DateTest from res "
        "order by rowid");
}

MessageLog::MessageLog()
{
    messages::setSink([this](messages::Kind kind, const QString &caption, const QString &text) {
        entries.append({ kind, caption, text });
        if (onMessage)
            onMessage(entries.last());
    });
}

MessageLog::~MessageLog()
{
    messages::setSink({});
}

QStringList MessageLog::texts() const
{
    QStringList out;
    for (const Entry &e : entries)
        out << e.text;
    return out;
}
