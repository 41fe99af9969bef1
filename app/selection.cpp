// The three-step choice of subject, topic and test.
#include "app/messages.h"
#include "app/ttest.h"
#include "app/windowops.h"
#include "catalogue/query.h"
#include "catalogue/statements.h"

#include <QComboBox>
#include <QPushButton>

// What tells the three steps apart.
struct ChoiceStep
{
    QComboBox *TTest::*list;
    QString QuizState::*stored;
    const QString &byName;
    // The key that the lookup by name stays inside (none for the subject).
    qint32 QuizState::*parentKey;
    const QString &underKey;
    // Where the statement on the key counts its rows itself (the test's questions): the
    // field that holds the count. Otherwise the record count gives it.
    const QString *countField;
    QString nothingFound;
    // The list filled from the rows under the key (none for the test: its questions are
    // only counted).
    QComboBox *TTest::*filled;
    void (*succeed)(TTest &window, qint32 key);
};

namespace {

const QString missingData = QStringLiteral("Ошибка:Не хватает данных!");

const ChoiceStep subjectStep { &TTest::plist, &QuizState::subject, sql::subjectByName, nullptr,
    sql::topicsOfSubject, nullptr, QStringLiteral("Ошибка:Тесты на такой предмет отсутствуют!"),
    &TTest::tlist, [](TTest &w, qint32 key) {
        w.st.subjectid = key;
        w.choose1->setEnabled(false);
        w.choose2->setEnabled(true);
        w.plist->setEnabled(false);
        w.tlist->setEnabled(true);
    } };

const ChoiceStep topicStep { &TTest::tlist, &QuizState::topic, sql::topicByName,
    &QuizState::subjectid, sql::testsOfTopic, nullptr,
    QStringLiteral("Ошибка:Тесты на такую тему отсутствуют!"), &TTest::nlist,
    [](TTest &w, qint32 key) {
        w.st.topicid = key;
        w.tlist->setEnabled(false);
        w.choose2->setEnabled(false);
        w.nlist->setEnabled(true);
        w.choose3->setEnabled(true);
    } };

const ChoiceStep testStep { &TTest::nlist, &QuizState::testname, sql::testByName,
    &QuizState::topicid, sql::questionCount, &sql::questionCountField,
    QStringLiteral("Ошибка:Вопросы с таким названием теста отсутствуют!"), nullptr,
    [](TTest &w, qint32 key) {
        w.st.testid = key;
        w.choose3->setEnabled(false);
        w.nlist->setEnabled(false);
        w.ok->setEnabled(true);
    } };

// A successful step disables the button that was pressed before it enables the next list,
// so the toolkit has already moved the focus past that list to "Отмена". It goes instead
// where Tab would have taken it from the button: to the list that the step has opened.
void passFocusOn(QWidget *from)
{
    if (!from || from->isEnabled())
        return;
    for (QWidget *w = from->nextInFocusChain(); w != from; w = w->nextInFocusChain())
        if (w->isEnabled() && w->isVisible() && (w->focusPolicy() & Qt::TabFocus)) {
            w->setFocus(Qt::TabFocusReason);
            return;
        }
}

void choose(TTest &w, const ChoiceStep &step)
{
    const QString text = (w.*step.list)->currentText();
    if (text.isEmpty() || text == QLatin1String(" ")) {
        messages::show(&w, missingData);
        return;
    }
    w.st.*step.stored = text;

    w.Query1->setSql(step.byName);
    w.Query1->setText(QStringLiteral("gth"), text);
    if (step.parentKey)
        w.Query1->setInteger(QStringLiteral("id"), w.st.*step.parentKey);
    w.Query1->open();
    if (w.Query1->recordCount() == 0) {
        messages::show(&w, step.nothingFound);
        return;
    }
    const qint32 key = w.Query1->asInteger(QStringLiteral("ID"));

    w.Query1->setSql(step.underKey);
    w.Query1->setInteger(QStringLiteral("id"), key);
    w.Query1->open();
    w.st.reccount
        = step.countField ? w.Query1->asInteger(*step.countField) : w.Query1->recordCount();
    if (w.st.reccount == 0) {
        messages::show(&w, step.nothingFound);
        return;
    }
    if (step.filled)
        fillList(w, w.*step.filled);
    QWidget *const focused = w.focusWidget();
    step.succeed(w, key);
    passFocusOn(focused);
}

} // namespace

void TTest::choose1Click()
{
    choose(*this, subjectStep);
}

void TTest::choose2Click()
{
    choose(*this, topicStep);
}

void TTest::choose3Click()
{
    choose(*this, testStep);
}
