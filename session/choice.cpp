// The names and the three-step choice of subject, topic and test.
#include "session/session.h"

#include "catalogue/query.h"
#include "catalogue/statements.h"

#include <QScopeGuard>

namespace {

const QString missingData = QStringLiteral("Ошибка:Не хватает данных!");

// Empty, or exactly one blank: two blanks are a name.
bool isMissing(const QString &text)
{
    return text.isEmpty() || text == QLatin1String(" ");
}

// What tells the three steps apart.
struct StepRule
{
    QString QuizState::*stored;
    const QString &byName;
    // The key that the lookup by name stays inside (none for the subject).
    qint32 QuizState::*parentKey;
    const QString &underKey;
    // Where the statement on the key counts its rows itself (the test's questions): the
    // field that holds the count. Otherwise the record count gives it.
    const QString *countField;
    QString nothingFound;
    qint32 QuizState::*key;
};

const StepRule &ruleOf(Session::ChoiceStep step)
{
    static const StepRule subject { &QuizState::subject, sql::subjectByName, nullptr,
        sql::topicsOfSubject, nullptr, QStringLiteral("Ошибка:Тесты на такой предмет отсутствуют!"),
        &QuizState::subjectid };
    static const StepRule topic { &QuizState::topic, sql::topicByName, &QuizState::subjectid,
        sql::testsOfTopic, nullptr, QStringLiteral("Ошибка:Тесты на такую тему отсутствуют!"),
        &QuizState::topicid };
    static const StepRule test { &QuizState::testname, sql::testByName, &QuizState::topicid,
        sql::questionCount, &sql::questionCountField,
        QStringLiteral("Ошибка:Вопросы с таким названием теста отсутствуют!"), &QuizState::testid };
    switch (step) {
    case Session::ChoiceStep::Subject:
        return subject;
    case Session::ChoiceStep::Topic:
        return topic;
    case Session::ChoiceStep::Test:
        break;
    }
    return test;
}

} // namespace

// The field name of reccount rows of the query, from its current row on; the names read before
// a row that fails are listed all the same.
void Session::fill(ChoiceStep list)
{
    QStringList names;
    const auto listed = qScopeGuard([this, list, &names] { emit listFilled(list, names); });
    for (qint32 i = 0; i < m_quiz.reccount; ++i) {
        names.append(m_query->asText(QStringLiteral("name")));
        m_query->next();
    }
}

bool Session::loadSubjects()
{
    m_query->setSql(sql::allSubjects);
    m_query->open();
    m_quiz.reccount = m_query->recordCount();
    if (m_quiz.reccount == 0) {
        emit message(QStringLiteral("Тесты отсутствуют"));
        return false;
    }
    fill(ChoiceStep::Subject);
    return true;
}

void Session::enterNames(const QString &surname, const QString &firstname)
{
    if (isMissing(firstname) || isMissing(surname)) {
        emit message(missingData);
        return;
    }
    m_quiz.firstname = firstname;
    m_quiz.surname = surname;
    emit viewShown(View::Choice);
    loadSubjects();
}

void Session::choose(ChoiceStep step, const QString &text)
{
    if (isMissing(text)) {
        emit message(missingData);
        return;
    }
    const StepRule &rule = ruleOf(step);
    m_quiz.*rule.stored = text;

    m_query->setSql(rule.byName);
    m_query->setText(QStringLiteral("gth"), text);
    if (rule.parentKey)
        m_query->setInteger(QStringLiteral("id"), m_quiz.*rule.parentKey);
    m_query->open();
    if (m_query->recordCount() == 0) {
        emit message(rule.nothingFound);
        return;
    }
    const qint32 key = m_query->asInteger(QStringLiteral("ID"));

    m_query->setSql(rule.underKey);
    m_query->setInteger(QStringLiteral("id"), key);
    m_query->open();
    m_quiz.reccount
        = rule.countField ? m_query->asInteger(*rule.countField) : m_query->recordCount();
    if (m_quiz.reccount == 0) {
        emit message(rule.nothingFound);
        return;
    }
    // The test's questions are only counted; the other steps fill the next list.
    if (step == ChoiceStep::Subject)
        fill(ChoiceStep::Topic);
    else if (step == ChoiceStep::Topic)
        fill(ChoiceStep::Test);
    m_quiz.*rule.key = key;
    emit stepChosen(step);
}
