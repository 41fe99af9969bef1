#pragma once

#include "catalogue/schema.h"
#include "common/failure.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QVariantList>
#include <memory>

class PgDatabase;

// A temporary directory holding data/ with the six table files, empty, as the data tool
// makes them; or, on the server engine, data/server.conf naming a fresh database of its own
// on the test cluster with the six tables. Rows are written straight into the tables. It also
// points XDG_DATA_HOME at a directory of its own, so that what the program keeps in the
// user's data location never reaches the real home.
class DataDir
{
public:
    // withTables false: data/ exists but holds no table file.
    explicit DataDir(bool withTables = true);
    explicit DataDir(schema::Engine engine);
    ~DataDir();

    schema::Engine engine() const
    {
        return m_server ? schema::Engine::Server : schema::Engine::Files;
    }
    // The field that orders res as stored: "rowid", or the server's identity key.
    QString rowKey() const;

    QString root() const { return m_dir.path(); } // the directory that holds data/
    QString home() const { return m_dir.path() + QStringLiteral("/home"); } // XDG_DATA_HOME
    QString data() const { return m_dir.path() + QStringLiteral("/data"); }
    QString file(const QString &name) const { return data() + QLatin1Char('/') + name; }

    // Runs one statement on the file of the given table ("predmet", "res", ...), or on the
    // server; values bind to "?" in order.
    void exec(const QString &table, const QString &sql, const QVariantList &values = {});
    // Reads rows of one statement on the file of the given table, every value as text.
    QList<QStringList> rows(const QString &table, const QString &sql) const;

    int addSubject(const QString &name);
    int addTopic(int subjectId, const QString &name);
    int addTest(int topicId, const QString &name);
    // Adds a question with its answer rows (any number of them) and returns its id.
    int addQuestion(
        int testId, int number, const QString &text, int wright, const QStringList &answers);
    // A whole subject/topic/test with n questions "Вопрос k" whose right answer is stored
    // answer 1 + (k % 3); returns the test's ID.
    int addSimpleTest(const QString &subject, const QString &topic, const QString &test, int n);

    void writeOptions(const QByteArray &bytes);
    QByteArray readOptions() const;
    void removeFile(const QString &name);

    // Every row of res: Sirname, Name, Mark, Predmet, Tema, Nazvanie, DateTest.
    QList<QStringList> results() const;

    static void createTables(const QString &dataDir);
    // Adds the sitting tables: data/sitting.db, or the three tables on the server.
    void addSittingTables();
    // A trigger makes res refuse every row with "results are closed", until allowed again.
    void refuseResults();
    void allowResults();

    // Fills a transaction on the table's file past its page cache, so that the file itself is
    // already half changed, and kills the writer there (SIGKILL): a hot journal is left
    // beside the file, as by an import or a copy of the program killed mid-write.
    void leaveHotJournal(const QString &table) const;
    // Overwrites one page in the middle of the table's file with garbage; the file must hold
    // at least three pages.
    void damageMiddlePage(const QString &table) const;
    // The same on any SQLite file.
    static void damageMiddlePageOf(const QString &path);

private:
    template <typename Fn> auto withTable(const QString &table, Fn fn) const;

    QTemporaryDir m_dir;
    std::unique_ptr<PgDatabase> m_server;
    int m_nextId = 1;
};

// A temporary directory that is removed with everything in it when it goes, whatever the
// names inside: QTemporaryDir cannot remove a name that is not valid in the locale's
// encoding, and would leave the directory behind.
class ScratchDir
{
public:
    ScratchDir();
    ~ScratchDir();
    ScratchDir(const ScratchDir &) = delete;
    ScratchDir &operator=(const ScratchDir &) = delete;

    QString path() const { return m_dir.path(); }
    QString filePath(const QString &name) const { return m_dir.filePath(name); }

private:
    QTemporaryDir m_dir;
};

// Runs fn, which is to throw DatabaseError, and returns the error's text: empty when it threw
// nothing, so that a test which expects a refusal fails on a call that was let through.
template <typename Fn> QString engineErrorOf(Fn fn)
{
    try {
        fn();
    } catch (const DatabaseError &error) {
        return error.text();
    }
    return {};
}
