#include "testdb/import.h"

#include "catalogue/database.h"
#include "catalogue/schema.h"
#include "testdb/errors.h"

#include <QHash>
#include <QPair>
#include <limits>

namespace {

const QString subjectsSql = QStringLiteral("select ID, name from predmet order by rowid");
const QString topicsSql = QStringLiteral("select ID, id_p, name from tema order by rowid");
const QString maxSubjectIdSql = QStringLiteral("select coalesce(max(ID), 0) from predmet");
const QString maxTopicIdSql = QStringLiteral("select coalesce(max(ID), 0) from tema");
const QString maxTestIdSql = QStringLiteral("select coalesce(max(ID), 0) from nazvanie");
const QString maxQuestionIdSql = QStringLiteral("select coalesce(max(id), 0) from vopros");
const QString insertSubjectSql = QStringLiteral("insert into predmet (ID, name) values (?, ?)");
const QString insertTopicSql = QStringLiteral("insert into tema (ID, id_p, name) values (?, ?, ?)");
const QString insertTestSql
    = QStringLiteral("insert into nazvanie (ID, id_t, name) values (?, ?, ?)");
const QString insertQuestionSql
    = QStringLiteral("insert into vopros (id, id_t, number, name, wright) values (?, ?, ?, ?, ?)");
const QString insertAnswerSql = QStringLiteral("insert into otvet (Id_v, name) values (?, ?)");

// Hands out keys after the highest one present; keys are 32-bit in the program.
class KeySequence
{
public:
    explicit KeySequence(qint64 highest)
        : m_last(highest)
    {
    }
    int next()
    {
        if (m_last >= std::numeric_limits<qint32>::max())
            throw DataDirError(QStringLiteral("no 32-bit key is left after %1").arg(m_last));
        return int(++m_last);
    }

private:
    qint64 m_last;
};

void runWith(QSqlQuery &query, const QVariantList &values)
{
    for (int i = 0; i < values.size(); ++i)
        query.bindValue(i, values.at(i));
    Database::run(query);
}

class Importer
{
public:
    explicit Importer(Database &files)
        : m_files(files)
        , m_subjectIds(files.scalar(maxSubjectIdSql))
        , m_topicIds(files.scalar(maxTopicIdSql))
        , m_testIds(files.scalar(maxTestIdSql))
        , m_questionIds(files.scalar(maxQuestionIdSql))
        , m_insertSubject(files.prepare(insertSubjectSql))
        , m_insertTopic(files.prepare(insertTopicSql))
        , m_insertTest(files.prepare(insertTestSql))
        , m_insertQuestion(files.prepare(insertQuestionSql))
        , m_insertAnswer(files.prepare(insertAnswerSql))
    {
        readExistingNames();
    }

    void add(const SourceTest &test)
    {
        const int testId = m_testIds.next();
        runWith(m_insertTest, { testId, topicId(subjectId(test.subject), test.topic), test.test });
        int number = 0;
        for (const Question &question : test.questions) {
            const int questionId = m_questionIds.next();
            runWith(
                m_insertQuestion, { questionId, testId, ++number, question.text, question.right });
            for (const QString &answer : question.answers)
                runWith(m_insertAnswer, { questionId, answer });
        }
        ++m_counts.tests;
        m_counts.questions += number;
    }

    const ImportCounts &counts() const { return m_counts; }

private:
    // The first row of a name is the one the program finds, so later ones are not kept.
    void readExistingNames()
    {
        QSqlQuery subjects = m_files.prepare(subjectsSql);
        Database::run(subjects);
        while (subjects.next())
            if (!m_subjects.contains(subjects.value(1).toString()))
                m_subjects.insert(subjects.value(1).toString(), subjects.value(0).toInt());
        QSqlQuery topics = m_files.prepare(topicsSql);
        Database::run(topics);
        while (topics.next()) {
            const QPair key(topics.value(1).toInt(), topics.value(2).toString());
            if (!m_topics.contains(key))
                m_topics.insert(key, topics.value(0).toInt());
        }
    }

    int subjectId(const QString &name)
    {
        if (const auto found = m_subjects.constFind(name); found != m_subjects.cend())
            return found.value();
        const int id = m_subjectIds.next();
        runWith(m_insertSubject, { id, name });
        m_subjects.insert(name, id);
        ++m_counts.newSubjects;
        return id;
    }

    int topicId(int subject, const QString &name)
    {
        const QPair key(subject, name);
        if (const auto found = m_topics.constFind(key); found != m_topics.cend())
            return found.value();
        const int id = m_topicIds.next();
        runWith(m_insertTopic, { id, subject, name });
        m_topics.insert(key, id);
        ++m_counts.newTopics;
        return id;
    }

    Database &m_files;
    KeySequence m_subjectIds;
    KeySequence m_topicIds;
    KeySequence m_testIds;
    KeySequence m_questionIds;
    QSqlQuery m_insertSubject;
    QSqlQuery m_insertTopic;
    QSqlQuery m_insertTest;
    QSqlQuery m_insertQuestion;
    QSqlQuery m_insertAnswer;
    QHash<QString, int> m_subjects;
    QHash<QPair<int, QString>, int> m_topics;
    ImportCounts m_counts;
};

} // namespace

ImportCounts importTests(const QString &dataDir, const QList<SourceTest> &tests)
{
    Database files(dataDir, schema::catalogueNames(), Database::Access::Write);
    TransactionGuard transaction(files);
    ImportCounts counts;
    {
        Importer importer(files);
        for (const SourceTest &test : tests)
            importer.add(test);
        counts = importer.counts();
    }
    transaction.commit();
    return counts;
}
