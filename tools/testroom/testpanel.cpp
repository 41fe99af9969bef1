#include "testroom/testpanel.h"

#include <QBarCategoryAxis>
#include <QBarSeries>
#include <QBarSet>
#include <QChart>
#include <QChartView>
#include <QFont>
#include <QHeaderView>
#include <QLabel>
#include <QTableWidget>
#include <QVBoxLayout>
#include <QValueAxis>
#include <algorithm>

namespace {

QChartView *barChart(const QString &title, QBarSet *set, QBarCategoryAxis *categories,
    QValueAxis *values, QWidget *parent)
{
    auto *series = new QBarSeries;
    series->append(set);
    // Each bar's number on it while there is room; the table below holds them all.
    series->setLabelsVisible(categories->count() > 0 && categories->count() <= 6);
    auto *chart = new QChart;
    chart->setTitle(title);
    chart->addSeries(series);
    chart->legend()->hide();
    chart->addAxis(categories, Qt::AlignBottom);
    chart->addAxis(values, Qt::AlignLeft);
    series->attachAxis(categories);
    series->attachAxis(values);
    auto *view = new QChartView(chart, parent);
    view->setRenderHint(QPainter::Antialiasing);
    view->setMinimumHeight(160);
    view->setAccessibleName(title);
    return view;
}

} // namespace

TestPanel::TestPanel(QWidget *parent)
    : QWidget(parent)
{
    m_title = new QLabel(this);
    m_title->setWordWrap(true);

    m_grades = new QBarSet(QStringLiteral("Учеников"));
    auto *gradeAxis = new QBarCategoryAxis;
    for (int points = 0; points <= 5; ++points)
        gradeAxis->append(QString::number(points));
    m_gradesCount = new QValueAxis;
    m_gradesCount->setLabelFormat(QStringLiteral("%d"));
    m_gradesView = barChart(QStringLiteral("Оценки"), m_grades, gradeAxis, m_gradesCount, this);

    m_shares = new QBarSet(QStringLiteral("Верных, %"));
    m_questionAxis = new QBarCategoryAxis;
    QFont small = m_questionAxis->labelsFont();
    small.setPointSizeF(small.pointSizeF() * 0.8);
    m_questionAxis->setLabelsFont(small);
    auto *percent = new QValueAxis;
    percent->setRange(0, 100);
    percent->setLabelFormat(QStringLiteral("%d%%"));
    m_questionsView = barChart(
        QStringLiteral("Доля верных ответов по вопросам"), m_shares, m_questionAxis, percent, this);

    m_numbers = new QTableWidget(0, 2, this);
    m_numbers->setAccessibleName(QStringLiteral("Числа картины теста"));
    m_numbers->setHorizontalHeaderLabels({ QStringLiteral("Что"), QStringLiteral("Сколько") });
    m_numbers->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_numbers->verticalHeader()->hide();
    m_numbers->horizontalHeader()->setStretchLastSection(true);
    m_numbers->setSelectionBehavior(QAbstractItemView::SelectRows);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_title);
    layout->addWidget(m_gradesView, 1);
    layout->addWidget(m_questionsView, 1);
    layout->addWidget(m_numbers, 1);
    show({}, {});
}

QString TestPanel::questionLabel(const TestPicture::Question &question)
{
    return QString::number(question.number);
}

int TestPanel::rightPercent(const TestPicture::Question &question)
{
    return question.answered == 0 ? 0
                                  : int(std::lround(100.0 * question.right / question.answered));
}

void TestPanel::show(const QString &title, const TestPicture &picture)
{
    m_picture = picture;
    m_title->setText(title.isEmpty() ? QStringLiteral("Выберите тест в таблице")
                                     : QStringLiteral("Тест: %1").arg(title));
    showGrades();
    showQuestions();
    showNumbers();
}

void TestPanel::showGrades()
{
    QStringList spoken;
    m_grades->remove(0, m_grades->count());
    int most = 0;
    for (int points = 0; points <= 5; ++points) {
        const int count = m_picture.grades.at(points);
        m_grades->append(count);
        most = std::max(most, count);
        spoken << QStringLiteral("%1 — %2").arg(points).arg(count);
    }
    m_gradesCount->setRange(0, std::max(most, 1));
    m_gradesCount->setTickCount(std::min(std::max(most, 1), 5) + 1);
    m_gradesView->setAccessibleDescription(
        QStringLiteral("Оценка — учеников: ") + spoken.join(QStringLiteral("; ")));
}

void TestPanel::showQuestions()
{
    QStringList labels;
    QStringList spoken;
    m_shares->remove(0, m_shares->count());
    for (const TestPicture::Question &q : std::as_const(m_picture.questions)) {
        labels << questionLabel(q);
        m_shares->append(rightPercent(q));
        spoken << QStringLiteral("№%1 — %2%").arg(questionLabel(q)).arg(rightPercent(q));
    }
    m_questionAxis->setCategories(labels);
    m_questionsView->setAccessibleDescription(
        QStringLiteral("Вопрос — доля верных: ") + spoken.join(QStringLiteral("; ")));
}

void TestPanel::showNumbers()
{
    QList<QStringList> rows;
    for (int points = 5; points >= 0; --points)
        rows << QStringList { QStringLiteral("Оценка %1").arg(points),
            QStringLiteral("%1 уч.").arg(m_picture.grades.at(points)) };
    for (const TestPicture::Question &q : std::as_const(m_picture.questions))
        rows << QStringList {
            QStringLiteral("Вопрос №%1").arg(questionLabel(q)),
            QStringLiteral("%1 из %2 верно (%3%)").arg(q.right).arg(q.answered).arg(rightPercent(q))
        };
    m_numbers->setRowCount(int(rows.size()));
    for (int row = 0; row < rows.size(); ++row)
        for (int column = 0; column < 2; ++column) {
            QTableWidgetItem *item = m_numbers->item(row, column);
            if (!item) {
                item = new QTableWidgetItem;
                m_numbers->setItem(row, column, item);
            }
            item->setText(rows.at(row).at(column));
        }
}
