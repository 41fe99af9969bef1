#include "results/questionstats.h"

#include "catalogue/database.h"

#include <QCollator>
#include <QHash>
#include <QLocale>
#include <QMap>
#include <QSqlQuery>
#include <QVariant>
#include <algorithm>
#include <tuple>
#include <utility>

namespace questionstats {

namespace {

const QString sittingTable = QStringLiteral("sitting");

// The sittings that count, as a condition on `s`. The fragments are fixed texts; every value
// is bound.
const QString finishedSql = QStringLiteral("s.state = 'finished'");
const QString oneTestSql = QStringLiteral(" and s.subject = ? and s.topic = ? and s.testname = ?");
// A person's first finished sitting of a test: none of theirs started before it. Asked per
// sitting through the index of a person's sittings, so that a window reads its own rows.
const QString firstOnlySql = QStringLiteral(
    " and not exists (select 1 from sitting e where e.surname = s.surname and e.firstname = "
    "s.firstname and e.testid = s.testid and e.state = 'finished' "
    "and (e.started < s.started or (e.started = s.started and e.uuid < s.uuid)))");

// %1: the sittings that count; %2: nothing, or a window's range of row keys.
const QString testsSql = QStringLiteral("select s.testid, min(s.subject), min(s.topic), "
                                        "min(s.testname), count(*) from sitting s where %1%2 "
                                        "group by s.testid");
enum TestsColumn { TestId, TestSubject, TestTopic, TestNameColumn, TestSittings };

// On files the sitting tables are read a window of sittings at a time, by ranges of their row
// keys, each window in a read transaction of its own: a completion waits for one window at
// most, never for the whole walk. Sittings stored after the walk began are left out.
constexpr qint64 windowSittings = 5000;
const QString windowSql = QStringLiteral(" and s.rowid between ? and ?");
const QString rowKeysSql = QStringLiteral("select coalesce(min(rowid), 0), coalesce(max(rowid), "
                                          "-1) from sitting");

// Every answer of a window's sittings that count beside its sitting's test, total score and
// number of questions given, summed up by all of them: a few rows per test, question and
// total score, however many sittings there are; then, as rows of no question, the sittings
// per test, total and questions given. The totals are summed first, per sitting in the order
// of the window's row keys (so with no sort), once for both, and joined back to the answers by
// the key (sitting, position). A total is the sitting's real score, as its grade counts it:
// its answers to questions taken out of the test since count too. Whether a sitting answered
// as many questions as it was given tells which questions it counts for (itemanalysis::Seen).
// %1: the sittings that count and the window. The values: the sittings' values and the
// window's ends.
const QString answersSql = QStringLiteral(
    "with t as (select s.uuid as sitting, s.testid, s.questions, sum(a.correct) as total, "
    "count(*) >= s.questions as complete "
    "from sitting s join sitting_answer a on a.sitting = s.uuid where %1 group by s.rowid) "
    "select t.testid, a.question, a.answer, a.correct, t.total, t.questions, t.complete, "
    "count(*) from t join sitting_answer a on a.sitting = t.sitting "
    "group by t.testid, a.question, a.answer, a.correct, t.total, t.questions, t.complete "
    "union all select t.testid, null, null, null, t.total, t.questions, t.complete, count(*) "
    "from t group by t.testid, t.total, t.questions, t.complete");
enum AnswersColumn {
    AnswerTest,
    AnswerQuestion,
    AnswerKey,
    AnswerCorrect,
    AnswerTotal,
    AnswerQuestionsGiven,
    AnswerComplete,
    AnswerSittings
};

// On a server the answers are summed per sitting instead, in one parallel pass with no join
// back: each answer packs its place in the test's questions and its answer's place into a
// few bits of its sitting's words, and the sittings' words are unpacked here. The test's
// questions are given in order as ?::bigint[] (their places), its answers' row keys and
// places as two more arrays. Answers to questions the test no longer has find no place: the
// right ones among them are summed apart (none when there are none), for the sitting's total;
// the sitting's answers are counted, to tell whether it answered every question it was given.
// One pass per number of questions that the sittings were given, which a grade divides by
// (nearly always one): a join that gave it per sitting would cost half as much again.
// %1: the sittings that count; %2: one packedWordSql per word. The values: the three arrays,
// the test, the number of questions given, the sittings' values.
const QString packedAnswersSql = QStringLiteral(
    "select %2, sum(a.correct) filter (where q.id is null), count(*) from sitting_answer a "
    "left join (select id, (place - 1) / %3 as word, "
    "1::bigint << (%4 * ((place - 1) % %3))::int as weight "
    "from unnest(?::bigint[]) with ordinality as u(id, place)) q on q.id = a.question "
    "left join unnest(?::bigint[], ?::int[]) as k(key, choice) on k.key = a.answer "
    "where a.sitting in (select s.uuid from sitting s where s.testid = ? and s.questions = ? "
    "and %1) group by a.sitting");
// %1: the sittings that count. The values: the test, the sittings' values.
const QString questionsGivenSql
    = QStringLiteral("select distinct s.questions from sitting s where s.testid = ? and %1");
// Per question taken out of the test, the right answers to it, for the test's reliability:
// asked only when a sitting answered such a question, in the same snapshot as the sums.
// %1: the sittings that count. The values: the test's questions, the test, the sittings'
// values.
const QString takenOutSql = QStringLiteral(
    "select a.question, sum(a.correct) from sitting_answer a join sitting s on s.uuid = "
    "a.sitting where a.question <> all(?::bigint[]) and s.testid = ? and %1 group by a.question");
const QString snapshotSql
    = QStringLiteral("set transaction isolation level repeatable read, read only");
// An answer's bits: 1 when right, then its place (1 to 3), or with 8 for none of them: 0 for
// a time-out, 1 for an answer that the question no longer shows. No answer leaves all four
// clear.
const QString packedWordSql = QStringLiteral(
    "bit_or(case q.word when %1 then (a.correct + case when k.choice is not null then "
    "2 * k.choice when a.answer is null then 8 else 10 end) * q.weight end)");
constexpr int bitsPerAnswer = 4;
constexpr int answersPerWord = 63 / bitsPerAnswer; // a bigint's bits, less its sign
constexpr int rightBit = 1;
constexpr int choiceShift = 1;
constexpr int choiceMask = 3;
constexpr int noPlaceBit = 8;
constexpr int totalBits = 32;
// The per-sitting sums are nearly all of the statistics' time on a server: more workers than
// a statement gets by default share them, and compiling the expressions costs more than it
// saves on a pass this short. Both last as long as this connection.
const QStringList packedSettingsSql = { QStringLiteral("set max_parallel_workers_per_gather = 4"),
    QStringLiteral("set jit = off") };

const QString catalogueTestsSql
    = QStringLiteral("select p.name, t.name, n.name from nazvanie n join tema t on t.ID = n.id_t "
                     "join predmet p on p.ID = t.id_p");

// %1: the engine's row key, which orders the answers as they were stored.
const QString questionsSql
    = QStringLiteral("select id, name, wright from vopros where id_t = ? order by number, %1");
const QString answerKeysSql = QStringLiteral(
    "select o.%1, o.Id_v from otvet o join vopros q on q.id = o.Id_v where q.id_t = ? "
    "order by o.Id_v, o.%1");

QSqlQuery select(const Database &db, const QString &sql, const QVariantList &values)
{
    QSqlQuery query = db.prepare(sql);
    for (const QVariant &value : values)
        query.addBindValue(value);
    Database::run(query);
    return query;
}

// A test's sittings, as they are read: its questions, and the answers summed up.
struct Test
{
    TestStats stats;
    qint64 sittings = 0;
    bool questionsRead = false;
    QHash<qint32, int> questionIndex; // vopros.id → place in stats.questions
    QHash<qint64, int> answerChoice; // the answer's row key → its place, 1 to 3
    // Per total score, questions given and whether it answered them all, the sittings with at
    // least one answer.
    QMap<std::tuple<int, int, bool>, qint64> sittingsByTotal;
    QHash<qint64, qint64> takenOutRight; // per question taken out: its right answers
    struct Row
    {
        int question;
        int choice; // as itemanalysis::Counts takes it
        bool correct;
        int total;
        bool complete;
        qint64 sittings;
    };
    std::vector<Row> rows;

    itemanalysis::Figures figures() const
    {
        QList<int> rightAnswers;
        for (const Question &question : stats.questions)
            rightAnswers << question.right;
        itemanalysis::Counts counts(rightAnswers);
        qint64 withAnswers = 0;
        for (const auto &[grade, count] : sittingsByTotal.asKeyValueRange()) {
            const auto &[total, given, complete] = grade;
            counts.addSittings(total, given, count, seenOf(complete));
            withAnswers += count;
        }
        // A sitting without a single answer (timed out at once) scores 0, of whatever questions.
        if (sittings > withAnswers)
            counts.addSittings(0, int(stats.questions.size()), sittings - withAnswers);
        for (const Row &row : rows)
            counts.addAnswers(row.question, row.choice, row.correct, row.total, row.sittings,
                seenOf(row.complete));
        for (const auto &[question, right] : takenOutRight.asKeyValueRange())
            counts.addTakenOutAnswers(question, right);
        return counts.figures();
    }

    static itemanalysis::Seen seenOf(bool complete)
    {
        return complete ? itemanalysis::Seen::Answered : itemanalysis::Seen::Every;
    }
};

// One row of answersSql, kept until its window's transaction ends.
struct AnswerRow
{
    qint32 test;
    QVariant question; // none: a row of sittings
    QVariant key;
    bool correct;
    int total;
    int questions;
    bool complete;
    qint64 sittings;
};

// What one window of the sittings holds: its sittings per test, and their answers summed up.
struct Window
{
    QList<Test> tests;
    QList<AnswerRow> answers;
};

// Per question, answer's bits, whether its sitting answered every question given, and total
// score: how many sittings.
quint64 packedCell(int question, int bits, bool complete, int total)
{
    return ((quint64(question) << 1 | quint64(complete)) << bitsPerAnswer | quint64(bits))
        << totalBits
        | quint64(total);
}

// The rows of packedAnswersSql unpacked, one sitting at a time.
struct Unpacked
{
    Unpacked(int questions, int words)
        : questions(questions)
        , bits(static_cast<size_t>(questions))
        , row(static_cast<size_t>(words))
    {
    }

    void add(Test &test, const QSqlQuery &query, int given)
    {
        const int words = int(row.size());
        for (int word = 0; word < words; ++word)
            row[size_t(word)] = query.value(word).toULongLong(); // none: no answer there
        const QVariant takenOutRight = query.value(words);
        takenOutAnswered = takenOutAnswered || !takenOutRight.isNull();
        const bool complete = query.value(words + 1).toInt() >= given;
        int total = takenOutRight.toInt();
        for (int question = 0; question < questions; ++question) {
            const quint64 word = row.at(size_t(question / answersPerWord));
            const int shift = bitsPerAnswer * (question % answersPerWord);
            bits[size_t(question)] = int((word >> shift) & ((1u << bitsPerAnswer) - 1));
            total += bits[size_t(question)] & rightBit;
        }
        ++test.sittingsByTotal[{ total, given, complete }];
        for (int question = 0; question < questions; ++question)
            if (const int b = bits[size_t(question)]; b != 0)
                ++answers[packedCell(question, b, complete, total)];
    }

    int questions;
    std::vector<int> bits;
    std::vector<quint64> row;
    QHash<quint64, qint64> answers;
    bool takenOutAnswered = false;
};

class Reader
{
public:
    Reader(Database &db, const Selection &selection)
        : m_db(db)
        , m_counted(finishedSql)
    {
        if (selection.test) {
            m_counted += oneTestSql;
            m_values = { selection.test->subject, selection.test->topic, selection.test->test };
        }
        if (selection.firstOnly)
            m_counted += firstOnlySql;
    }

    QList<TestStats> read()
    {
        if (m_db.dialect().readsPacked())
            readOnServer();
        else
            readWindows();
        QList<TestStats> out;
        for (Test &test : m_tests) {
            if (test.sittings == 0)
                continue; // its sittings finished between two readings of a window
            test.stats.figures = test.figures();
            out.append(test.stats);
        }
        sortByName(out);
        return out;
    }

private:
    // A server never keeps a writer waiting for a reader: each test is read in one pass.
    void readOnServer()
    {
        readTests();
        for (Test &test : m_tests) {
            readQuestions(test);
            readPackedAnswers(test);
        }
    }

    void readWindows()
    {
        QSqlQuery ends = select(m_db, rowKeysSql, {});
        ends.next();
        const qint64 first = ends.value(0).toLongLong();
        const qint64 last = ends.value(1).toLongLong();
        m_db.finishRead(ends);
        for (qint64 low = first; low <= last; low += windowSittings)
            readWindow(low, std::min(last, low + windowSittings - 1));
    }

    void readWindow(qint64 low, qint64 high) { addWindow(readWindowRows(low, high)); }

    // The window's sittings per test, then their answers, in one read transaction so that
    // both see the same sittings.
    Window readWindowRows(qint64 low, qint64 high)
    {
        Window window;
        const QVariantList values = m_values + QVariantList { low, high };
        TransactionGuard transaction(m_db);
        QSqlQuery tests = select(m_db, testsSql.arg(m_counted, windowSql), values);
        while (tests.next())
            window.tests.append(testOf(tests));
        m_db.finishRead(tests);
        QSqlQuery answers = select(m_db, answersSql.arg(m_counted + windowSql), values);
        while (answers.next())
            window.answers.append(
                { answers.value(AnswerTest).toInt(), answers.value(AnswerQuestion),
                    answers.value(AnswerKey), answers.value(AnswerCorrect).toInt() != 0,
                    answers.value(AnswerTotal).toInt(), answers.value(AnswerQuestionsGiven).toInt(),
                    answers.value(AnswerComplete).toInt() != 0,
                    answers.value(AnswerSittings).toLongLong() });
        m_db.finishRead(answers);
        transaction.commit();
        return window;
    }

    void readTests()
    {
        QSqlQuery query = select(m_db, testsSql.arg(m_counted, QString()), m_values);
        while (query.next())
            addTest(testOf(query));
        m_db.finishRead(query);
    }

    static Test testOf(const QSqlQuery &query)
    {
        Test test;
        test.stats.testId = query.value(TestId).toInt();
        test.stats.name = { query.value(TestSubject).toString(), query.value(TestTopic).toString(),
            query.value(TestNameColumn).toString() };
        test.sittings = query.value(TestSittings).toLongLong();
        return test;
    }

    // A test's sittings of one window added to those of the others: its names are the least
    // that any of its sittings holds, as over all of them at once.
    void addTest(const Test &found)
    {
        Test &test = m_tests[found.stats.testId];
        test.stats.testId = found.stats.testId;
        TestName &name = test.stats.name;
        name = test.sittings == 0 ? found.stats.name
                                  : TestName { std::min(name.subject, found.stats.name.subject),
                                        std::min(name.topic, found.stats.name.topic),
                                        std::min(name.test, found.stats.name.test) };
        test.sittings += found.sittings;
    }

    void addWindow(const Window &window)
    {
        for (const Test &found : window.tests) {
            Test &test = m_tests[found.stats.testId];
            test.stats.testId = found.stats.testId;
            readQuestions(test);
            addTest(found);
        }
        addAnswers(window.answers);
    }

    void addAnswers(const QList<AnswerRow> &rows)
    {
        for (const AnswerRow &row : rows) {
            Test &test = m_tests[row.test];
            if (row.question.isNull()) {
                test.sittingsByTotal[{ row.total, row.questions, row.complete }] += row.sittings;
                continue;
            }
            const qint32 id = row.question.toInt();
            const auto question = test.questionIndex.constFind(id);
            if (question == test.questionIndex.cend()) {
                test.takenOutRight[id] += row.correct ? row.sittings : 0;
                continue;
            }
            test.rows.push_back({ *question, choiceOf(test, row.key), row.correct, row.total,
                row.complete, row.sittings });
        }
    }

    static int choiceOf(const Test &test, const QVariant &key)
    {
        if (key.isNull())
            return itemanalysis::timedOut;
        return test.answerChoice.value(key.toLongLong(), itemanalysis::noneShown);
    }

    void readQuestions(Test &test)
    {
        if (std::exchange(test.questionsRead, true))
            return;
        QSqlQuery questions = select(m_db, questionsSql.arg(m_db.rowKey()), { test.stats.testId });
        while (questions.next()) {
            const Question question { questions.value(0).toInt(), questions.value(1).toString(),
                questions.value(2).toInt() };
            test.questionIndex.insert(question.id, int(test.stats.questions.size()));
            test.stats.questions.append(question);
        }
        m_db.finishRead(questions);

        QSqlQuery answers = select(m_db, answerKeysSql.arg(m_db.rowKey()), { test.stats.testId });
        qint32 question = 0;
        int place = 0;
        while (answers.next()) {
            const qint32 id = answers.value(1).toInt();
            place = id == question ? place + 1 : 1;
            question = id;
            // The program shows the first three answers only.
            if (place <= itemanalysis::answersPerQuestion)
                test.answerChoice.insert(answers.value(0).toLongLong(), place);
        }
        m_db.finishRead(answers);
    }

    void readPackedAnswers(Test &test)
    {
        const int questions = int(test.stats.questions.size());
        const int words = std::max(1, (questions + answersPerWord - 1) / answersPerWord);
        QStringList wordColumns;
        for (int word = 0; word < words; ++word)
            wordColumns << packedWordSql.arg(word);
        QStringList ids;
        for (const Question &question : std::as_const(test.stats.questions))
            ids << QString::number(question.id);
        QStringList keys;
        QStringList choices;
        for (const auto &[key, choice] : test.answerChoice.asKeyValueRange()) {
            keys << QString::number(key);
            choices << QString::number(choice);
        }
        const auto array = [](const QStringList &numbers) {
            return QVariant(QLatin1Char('{') + numbers.join(QLatin1Char(',')) + QLatin1Char('}'));
        };
        for (const QString &setting : packedSettingsSql)
            m_db.execute(setting);
        const QString sql = packedAnswersSql.arg(m_counted, wordColumns.join(QStringLiteral(", ")),
            QString::number(answersPerWord), QString::number(bitsPerAnswer));
        const QVariantList arrays = { array(ids), array(keys), array(choices) };
        // Every pass in one snapshot, so that they all see the same sittings.
        TransactionGuard transaction(m_db);
        m_db.execute(snapshotSql);
        Unpacked unpacked(questions, words);
        for (const int given : questionsGiven(test)) {
            QSqlQuery query
                = select(m_db, sql, arrays + QVariantList { test.stats.testId, given } + m_values);
            while (query.next())
                unpacked.add(test, query, given);
            m_db.finishRead(query);
        }
        if (unpacked.takenOutAnswered)
            readTakenOut(test, array(ids));
        transaction.commit();
        for (const auto &[key, sittings] : unpacked.answers.asKeyValueRange()) {
            const int total = int(key & ((quint64(1) << totalBits) - 1));
            const int b = int(key >> totalBits & ((1u << bitsPerAnswer) - 1));
            const bool complete = (key >> totalBits >> bitsPerAnswer & 1) != 0;
            const int question = int(key >> totalBits >> bitsPerAnswer >> 1);
            test.rows.push_back(
                { question, packedChoice(b), (b & rightBit) != 0, total, complete, sittings });
        }
    }

    QList<int> questionsGiven(const Test &test)
    {
        QSqlQuery query = select(
            m_db, questionsGivenSql.arg(m_counted), QVariantList { test.stats.testId } + m_values);
        QList<int> counts;
        while (query.next())
            counts << query.value(0).toInt();
        m_db.finishRead(query);
        return counts;
    }

    void readTakenOut(Test &test, const QVariant &questionIds)
    {
        QSqlQuery query = select(m_db, takenOutSql.arg(m_counted),
            QVariantList { questionIds, test.stats.testId } + m_values);
        while (query.next())
            test.takenOutRight[query.value(0).toLongLong()] += query.value(1).toLongLong();
        m_db.finishRead(query);
    }

    static int packedChoice(int bits)
    {
        const int place = bits >> choiceShift & choiceMask;
        if ((bits & noPlaceBit) == 0)
            return place;
        return place == 0 ? itemanalysis::timedOut : itemanalysis::noneShown;
    }

    static void sortByName(QList<TestStats> &tests)
    {
        QCollator collator { QLocale(QLocale::Russian, QLocale::Russia) };
        collator.setNumericMode(true);
        std::stable_sort(tests.begin(), tests.end(), [&](const TestStats &a, const TestStats &b) {
            for (const auto &[x, y] : { std::pair { &a.name.subject, &b.name.subject },
                     { &a.name.topic, &b.name.topic }, { &a.name.test, &b.name.test } })
                if (const int order = collator.compare(*x, *y); order != 0)
                    return order < 0;
            return false;
        });
    }

    Database &m_db;
    QString m_counted;
    QVariantList m_values;
    QMap<qint32, Test> m_tests;
};

} // namespace

QList<TestName> catalogueTests(const QString &dataDir)
{
    const Database db(dataDir, { "predmet", "tema", "nazvanie" }, Database::Access::Read);
    QSqlQuery query = select(db, catalogueTestsSql, {});
    QList<TestName> names;
    while (query.next())
        names.append(
            { query.value(0).toString(), query.value(1).toString(), query.value(2).toString() });
    db.finishRead(query);
    return names;
}

std::optional<QList<TestStats>> read(const QString &dataDir, const Selection &selection)
{
    // Without sittings the catalogue need not be there either (the report reads res alone).
    const auto db = Database::withSittings(dataDir, { "vopros", "otvet" }, Database::Access::Read);
    if (!db || !db->reaches(sittingTable))
        return std::nullopt;
    return Reader(*db, selection).read();
}

} // namespace questionstats
