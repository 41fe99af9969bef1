#pragma once

#include "app/messages.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QVariantList>
#include <functional>

// A temporary directory holding data/ with the six table files, empty, as the data tool
// makes them. Rows are written straight into the files. It also points XDG_DATA_HOME at a
// directory of its own, so that what the program keeps in the user's data location never
// reaches the real home.
class DataDir
{
public:
    // withTables false: data/ exists but holds no table file.
    explicit DataDir(bool withTables = true);

    QString root() const { return m_dir.path(); } // the directory that holds data/
    QString home() const { return m_dir.path() + QStringLiteral("/home"); } // XDG_DATA_HOME
    QString data() const { return m_dir.path() + QStringLiteral("/data"); }
    QString file(const QString &name) const { return data() + QLatin1Char('/') + name; }

    // Runs one statement on the file of the given table ("predmet", "res", ...).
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

private:
    QTemporaryDir m_dir;
    int m_nextId = 1;
};

// Records every message box while it lives; onMessage runs while the box would be open.
class MessageLog
{
public:
    struct Entry
    {
        messages::Kind kind;
        QString caption;
        QString text;
    };

    MessageLog();
    ~MessageLog();
    MessageLog(const MessageLog &) = delete;
    MessageLog &operator=(const MessageLog &) = delete;

    QList<Entry> entries;
    std::function<void(const Entry &)> onMessage;

    QStringList texts() const;
    void clear() { entries.clear(); }
};
