#pragma once

#include "room/roommodel.h"

#include <QWidget>

class QChartView;
class QLabel;
class QTableWidget;
class QBarSet;
class QBarCategoryAxis;
class QValueAxis;

// A test's picture: the grades so far as a bar chart, each question's share of right answers
// as another, and the same numbers in a table that a screen reader reads.
class TestPanel : public QWidget
{
    Q_OBJECT
public:
    explicit TestPanel(QWidget *parent = nullptr);

    // title empty: no test chosen.
    void show(const QString &title, const TestPicture &picture);
    const TestPicture &picture() const { return m_picture; }

    QTableWidget *numbers() const { return m_numbers; }
    QChartView *gradesChart() const { return m_gradesView; }
    QChartView *questionsChart() const { return m_questionsView; }

    static QString questionLabel(const TestPicture::Question &question);
    static int rightPercent(const TestPicture::Question &question);

private:
    void showGrades();
    void showQuestions();
    void showNumbers();

    QLabel *m_title = nullptr;
    QChartView *m_gradesView = nullptr;
    QChartView *m_questionsView = nullptr;
    QBarSet *m_grades = nullptr;
    QBarSet *m_shares = nullptr;
    QBarCategoryAxis *m_questionAxis = nullptr;
    QValueAxis *m_gradesCount = nullptr;
    QTableWidget *m_numbers = nullptr;
    TestPicture m_picture;
};
