#include "results/itemanalysis.h"

#include <QtGlobal>
#include <algorithm>
#include <cmath>

namespace itemanalysis {

namespace {

// Sums of squares stay exact in 128 bits, so that "nothing varies" is a test for zero and
// not for a rounding error.
using Exact = __int128;

constexpr double gradeScale = 5.0;

// n·Σy² − (Σy)²: n² times the spread of the values about their mean, zero when all agree.
Exact spread(qint64 n, Exact sum, Exact sumOfSquares)
{
    return Exact(n) * sumOfSquares - sum * sum;
}

// How much each sitting of each total score weighs in a group of groupPercent of the
// sittings, taken from the highest totals down (or the lowest up). Sittings tied at the total
// where the group fills share the places left equally: each of them weighs the same fraction,
// so the group weighs exactly groupPercent of the sittings whatever order they come in.
std::vector<double> groupWeights(const std::vector<qint64> &byTotal, double groupSize, bool upper)
{
    std::vector<double> weights(byTotal.size(), 0.0);
    double left = groupSize;
    for (size_t step = 0; step < byTotal.size() && left > 0; ++step) {
        const size_t total = upper ? byTotal.size() - 1 - step : step;
        const qint64 sittings = byTotal.at(total);
        if (sittings == 0)
            continue;
        const double taken = std::min(double(sittings), left);
        weights[total] = taken / double(sittings);
        left -= taken;
    }
    return weights;
}

// The share of a group's weight that the cells hold.
double groupShareOf(const auto &cells, const std::vector<double> &weights, double groupSize)
{
    double weight = 0;
    for (const auto &cell : cells)
        weight += weights.at(size_t(cell.total)) * double(cell.sittings);
    return weight / groupSize;
}

qint64 sittingsIn(const auto &cells)
{
    qint64 n = 0;
    for (const auto &cell : cells)
        n += cell.sittings;
    return n;
}

// The correlation of a question's 0/1 score x with the rest of the test r = total − x.
Figure restCorrelation(const auto &rightCells, qint64 n, qint64 sumTotals, Exact sumSquares)
{
    if (n < 2)
        return std::nullopt;
    Exact sumX = 0;
    Exact sumXTotal = 0;
    for (const auto &cell : rightCells) {
        sumX += cell.sittings;
        sumXTotal += Exact(cell.sittings) * cell.total;
    }
    const Exact sumRest = sumTotals - sumX;
    const Exact sumRestSquares = sumSquares - 2 * sumXTotal + sumX; // x² = x
    const Exact sumXRest = sumXTotal - sumX;
    const Exact spreadX = spread(n, sumX, sumX);
    const Exact spreadRest = spread(n, sumRest, sumRestSquares);
    if (spreadX == 0 || spreadRest == 0)
        return std::nullopt;
    const Exact covariance = Exact(n) * sumXRest - sumX * sumRest;
    return double(covariance) / std::sqrt(double(spreadX) * double(spreadRest));
}

QStringList flagsOf(const QuestionFigures &q)
{
    QStringList flags;
    if (q.discrimination && *q.discrimination < negativeBelow)
        flags << QStringLiteral("negative");
    if (q.discrimination && *q.discrimination < weakBelow)
        flags << QStringLiteral("weak");
    if (q.facility && *q.facility < guessBelow)
        flags << QStringLiteral("guess");
    if (q.facility && *q.facility > easyAbove)
        flags << QStringLiteral("easy");
    for (int k = 0; k < answersPerQuestion; ++k)
        if (q.shares.at(k) && *q.shares.at(k) < unusedBelow)
            flags << QStringLiteral("unused:%1").arg(k + 1);
    return flags;
}

} // namespace

Counts::Counts(int questions)
    : m_questions(questions)
    , m_sittingsByTotal(size_t(questions) + 1, 0)
    , m_byQuestion(size_t(questions))
{
}

void Counts::addSittings(int total, qint64 sittings)
{
    Q_ASSERT(total >= 0);
    if (size_t(total) >= m_sittingsByTotal.size())
        m_sittingsByTotal.resize(size_t(total) + 1, 0);
    m_sittingsByTotal[size_t(total)] += sittings;
}

void Counts::addAnswers(int question, int choice, bool correct, int total, qint64 sittings)
{
    Question &q = m_byQuestion.at(size_t(question));
    if (correct)
        q.right.push_back({ total, sittings });
    if (choice >= 1 && choice <= answersPerQuestion)
        q.chosen[size_t(choice - 1)].push_back({ total, sittings });
}

Figures Counts::figures() const
{
    Figures out;
    qint64 n = 0;
    Exact sumTotals = 0;
    Exact sumSquares = 0;
    for (size_t total = 0; total < m_sittingsByTotal.size(); ++total) {
        const qint64 sittings = m_sittingsByTotal.at(total);
        n += sittings;
        sumTotals += Exact(sittings) * Exact(total);
        sumSquares += Exact(sittings) * Exact(total) * Exact(total);
    }
    const double groupSize = double(n) * groupPercent / 100; // 27 of 100 exactly
    const std::vector<double> upperWeights = groupWeights(m_sittingsByTotal, groupSize, true);
    const std::vector<double> lowerWeights = groupWeights(m_sittingsByTotal, groupSize, false);

    double itemSpreads = 0; // Σ over the questions of n² × the variance of the 0/1 score
    for (const Question &question : m_byQuestion) {
        QuestionFigures q;
        q.attempts = n;
        const qint64 right = sittingsIn(question.right);
        itemSpreads += double(spread(n, right, right));
        if (n > 0) {
            q.facility = double(right) / double(n);
            for (int k = 0; k < answersPerQuestion; ++k)
                q.shares[k] = double(sittingsIn(question.chosen.at(k))) / double(n);
        }
        q.discrimination = restCorrelation(question.right, n, qint64(sumTotals), sumSquares);
        if (n >= 2) {
            q.upperLower = groupShareOf(question.right, upperWeights, groupSize)
                - groupShareOf(question.right, lowerWeights, groupSize);
            for (int k = 0; k < answersPerQuestion; ++k) {
                q.upper[k] = groupShareOf(question.chosen.at(k), upperWeights, groupSize);
                q.lower[k] = groupShareOf(question.chosen.at(k), lowerWeights, groupSize);
            }
        }
        q.flags = flagsOf(q);
        out.questions.append(q);
    }

    TestFigures &test = out.test;
    test.attempts = n;
    test.questions = m_questions;
    if (n == 0 || m_questions == 0)
        return out;
    const double perRight = gradeScale / m_questions;
    test.mean = perRight * double(sumTotals) / double(n);
    const Exact totalSpread = spread(n, sumTotals, sumSquares);
    if (n < 2)
        return out;
    // Every variance divides by n − 1; spread / n / (n − 1) is that variance.
    const double totalVariance = double(totalSpread) / double(n) / double(n - 1);
    test.sd = perRight * std::sqrt(totalVariance);
    if (m_questions < 2 || totalSpread == 0)
        return out;
    const double k = m_questions;
    test.kr20 = k / (k - 1) * (1 - itemSpreads / double(totalSpread));
    // kr20 never exceeds 1; the bound keeps a rounding error out of the root.
    test.sem = *test.sd * std::sqrt(std::max(0.0, 1 - *test.kr20));
    return out;
}

QString flagText(const QStringList &flags)
{
    return flags.join(QLatin1Char(' '));
}

} // namespace itemanalysis
