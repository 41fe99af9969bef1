// Every view of the main window with the longest texts that it shows, on the fonts of a fresh
// system with the program's package (FONTCONFIG_FILE names them, tests/fonts.cmake): each text
// fits its control whole, and no control overlaps another or leaves its view.
#include "app/ttest.h"
#include "app/widgets.h"
#include "results/resultsgrid.h"
#include "support/driver.h"
#include "support/fixture.h"
#include "support/messagelog.h"
#include "support/ui.h"

#include <QAbstractItemView>
#include <QCheckBox>
#include <QComboBox>
#include <QFontInfo>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyleOptionButton>
#include <QTest>
#include <memory>

using namespace driver;

namespace {

// Both limits at their largest, the verdict shown.
const QByteArray longestLimits = "1\r\n999\r\n1\r\n999\r\n1\r\n";
const QString subject = QStringLiteral("Математика");
const QString topic = QStringLiteral("Введение");
// The demo catalogue's test name that a fresh system cut to "атуральные числа", and one of
// the 25 characters that a name may have.
const QString demoName = QStringLiteral("Натуральные числа");
const QString longestName = QStringLiteral("Натуральные числа и дроби");
// The demo catalogue's longest question and answer.
const QString longQuestion
    = QStringLiteral("Как называется уменьшенное изображение земной поверхности на плоскости?");
const QString longAnswer
    = QStringLiteral("Точное описание последовательности действий для решения задачи");
// A test of tens of thousands of questions, near its end.
const QStringList fiveDigitCounts
    = { QStringLiteral("Вопросов:99999"), QStringLiteral("Дано ответов:99998"),
          QStringLiteral("Из них правильных:99998"), QStringLiteral("Текущий вопрос - 99999") };

enum class State { Name, Choice, Running, Finished, Results, Options };

int textWidth(const QWidget *w, const QString &text)
{
    return w->fontMetrics().horizontalAdvance(text);
}

// What of one control does not fit it: a text wider than its room, or a wrapped text taller.
QString misfit(QWidget *w)
{
    const auto tooWide = [w](const QString &text, int room) {
        const int needed = textWidth(w, text);
        return needed > room ? QStringLiteral("%1: \"%2\" needs %3 px, has %4")
                                   .arg(w->objectName(), text)
                                   .arg(needed)
                                   .arg(room)
                             : QString();
    };
    if (auto *label = qobject_cast<QLabel *>(w)) {
        if (!label->wordWrap())
            return tooWide(label->text(), label->contentsRect().width());
        const int needed = label->heightForWidth(label->width());
        return needed > label->height() ? QStringLiteral("%1: \"%2\" needs %3 px of height, has %4")
                                              .arg(w->objectName(), label->text())
                                              .arg(needed)
                                              .arg(label->height())
                                        : QString();
    }
    if (auto *button = qobject_cast<QPushButton *>(w)) {
        QStyleOptionButton option;
        option.initFrom(button);
        option.text = button->text();
        const QRect room
            = button->style()->subElementRect(QStyle::SE_PushButtonContents, &option, button);
        return tooWide(button->text(), room.width());
    }
    if (auto *box = qobject_cast<QCheckBox *>(w)) {
        QStyleOptionButton option;
        option.initFrom(box);
        option.text = box->text();
        const QRect room = box->style()->subElementRect(QStyle::SE_CheckBoxContents, &option, box);
        return tooWide(box->text(), room.width());
    }
    if (auto *list = qobject_cast<QComboBox *>(w)) {
        const QLineEdit *field = list->lineEdit();
        const QMargins margins = field->textMargins();
        // A line edit keeps two pixels either side of its text.
        return tooWide(list->currentText(), field->width() - margins.left() - margins.right() - 4);
    }
    return {};
}

// Everything of one view that does not fit: its caption, each shown control's text, a control
// that overlaps another, and one that leaves the view.
QStringList misfits(QGroupBox *view)
{
    QStringList found;
    if (textWidth(view, view->title()) > view->width())
        found << QStringLiteral("%1: its caption does not fit").arg(view->objectName());
    // Below the caption's line, as the layout's own first controls are.
    const QRect inside = view->rect().adjusted(2, view->fontMetrics().height() + 2, -2, -2);
    QList<QWidget *> shown;
    for (QWidget *w : view->findChildren<QWidget *>(Qt::FindDirectChildrenOnly))
        if (w->isVisibleTo(view))
            shown << w;
    for (int i = 0; i < shown.size(); ++i) {
        QWidget *w = shown.at(i);
        if (const QString text = misfit(w); !text.isEmpty())
            found << text;
        if (!inside.contains(w->geometry()))
            found << QStringLiteral("%1 leaves the view").arg(w->objectName());
        for (int j = i + 1; j < shown.size(); ++j)
            if (w->geometry().intersects(shown.at(j)->geometry()))
                found << QStringLiteral("%1 overlaps %2")
                             .arg(w->objectName(), shown.at(j)->objectName());
    }
    return found;
}

// The status bar's panels: each text whole, each panel inside the bar.
QStringList panelMisfits(const TTest &w)
{
    QStringList found;
    for (int index = 0; index < 4; ++index) {
        QLabel *panel = ui::panel(w, index);
        if (const QString text = misfit(panel); !text.isEmpty())
            found << text;
        if (!panel->parentWidget()->rect().contains(panel->geometry()))
            found << QStringLiteral("%1 leaves the status bar").arg(panel->objectName());
    }
    return found;
}

struct Fixture
{
    Fixture()
    {
        const int testid = dir.addTest(dir.addTopic(dir.addSubject(subject), topic), longestName);
        for (int number = 1; number <= 2; ++number)
            dir.addQuestion(testid, number, longQuestion, 1,
                { longAnswer, longAnswer.left(40), longAnswer.left(20) });
        dir.addTest(1, demoName);
        dir.writeOptions(longestLimits);
        w = std::make_unique<TTest>(dir.data());
        w->show();
        QVERIFY(QTest::qWaitForWindowExposed(w.get()));
    }

    void pickTest(const QString &name)
    {
        ui::find<QComboBox>(*w, "nlist")
            ->setCurrentIndex(ui::find<QComboBox>(*w, "nlist")->findText(name));
    }

    // The window driven to a state, with the longest texts that it then shows.
    QGroupBox *goTo(State state)
    {
        if (state == State::Results) {
            ui::find<QAction>(*w, "N4")->trigger();
            return ui::find<QGroupBox>(*w, "vid4");
        }
        if (state == State::Options) {
            ui::find<QAction>(*w, "N6")->trigger();
            return ui::find<QGroupBox>(*w, "vid5");
        }
        if (state == State::Name)
            return ui::find<QGroupBox>(*w, "vid3");
        enterNames(*w, "Константинопольская", "Аполлинария");
        typeInto(ui::find<QComboBox>(*w, "plist"), subject);
        click(ui::find<QPushButton>(*w, "choose1"));
        typeInto(ui::find<QComboBox>(*w, "tlist"), topic);
        click(ui::find<QPushButton>(*w, "choose2"));
        pickTest(demoName);
        if (state == State::Choice)
            return ui::find<QGroupBox>(*w, "vid1");
        pickTest(longestName);
        click(ui::find<QPushButton>(*w, "choose3"));
        click(ui::find<QPushButton>(*w, "ok"));
        answer(*w, 3); // wrong: the verdict is the longer one
        if (state == State::Running) {
            for (int i = 0; i < 4; ++i)
                ui::find<StatusPanels>(*w, "StatusBar1")->setText(i, fiveDigitCounts.at(i));
            return ui::find<QGroupBox>(*w, "vid2");
        }
        answer(*w, 3);
        return ui::find<QGroupBox>(*w, "vid2");
    }

    DataDir dir;
    MessageLog log;
    std::unique_ptr<TTest> w;
};

} // namespace

class TestTextsFit : public QObject
{
    Q_OBJECT

private slots:
    // The window gets the face with Arial's metrics that its layout is made for.
    void faceWithArialsMetrics()
    {
        Fixture f;
        const QString family = QFontInfo(f.w->font()).family();
        QVERIFY2(QStringList({ "Arial", "Liberation Sans", "Arimo" }).contains(family),
            qPrintable(QStringLiteral("the window's face is %1").arg(family)));
    }

    void viewsFit_data()
    {
        QTest::addColumn<State>("state");
        QTest::newRow("name view") << State::Name;
        QTest::newRow("choice view") << State::Choice;
        QTest::newRow("test view, running") << State::Running;
        QTest::newRow("test view, finished") << State::Finished;
        QTest::newRow("results view") << State::Results;
        QTest::newRow("options view") << State::Options;
    }

    void viewsFit()
    {
        QFETCH(State, state);
        Fixture f;
        QGroupBox *view = f.goTo(state);
        QVERIFY(view->isVisible());
        QVERIFY2(f.log.entries.isEmpty(), qPrintable(f.log.texts().join('\n')));
        // A window that widens for its status bar has done so once its events are handled.
        QCoreApplication::processEvents();
        const QStringList found = misfits(view) + panelMisfits(*f.w);
        QVERIFY2(found.isEmpty(), qPrintable(found.join(QStringLiteral("; "))));
    }

    // The drop-down list shows the longest name whole; a picked name that is longer than the
    // field shows its beginning.
    void longNamesInTheList()
    {
        Fixture f;
        f.goTo(State::Choice);
        QAbstractItemView *items = ui::find<QComboBox>(*f.w, "nlist")->view();
        QVERIFY(items->minimumWidth() > textWidth(items, longestName));
        f.pickTest(longestName);
        QCOMPARE(ui::find<QComboBox>(*f.w, "nlist")->lineEdit()->cursorPosition(), 0);
    }

    // The grid's column titles fit their columns.
    void resultsTitlesFit()
    {
        Fixture f;
        f.goTo(State::Results);
        const QHeaderView *header = ui::find<ResultsGrid>(*f.w, "DBGrid1")->horizontalHeader();
        for (int column = 0; column < header->count(); ++column) {
            const QString title = header->model()->headerData(column, Qt::Horizontal).toString();
            QVERIFY2(header->sectionSize(column) >= textWidth(header, title), qPrintable(title));
        }
    }
};

QTEST_MAIN(TestTextsFit)
#include "tst_textsfit.moc"
