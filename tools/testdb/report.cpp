#include "testdb/report.h"

#include "catalogue/database.h"
#include "testdb/errors.h"

#include <QCollator>
#include <QMap>
#include <QSaveFile>
#include <QSqlQuery>
#include <QStringList>
#include <QVariant>
#include <algorithm>
#include <array>
#include <cmath>
#include <tuple>

namespace {

const QString resultsSql = QStringLiteral(
    "select Sirname, Name, Mark, Predmet, Tema, Nazvanie, DateTest from res order by rowid");
// The titles of the program's results grid.
const QStringList columnTitles
    = { "Sirname", "Name", "Mark", "Predmet", "Tema", "Nazvanie", "Дата решения теста" };
const QStringList columnTypes = { "text", "text", "number", "text", "text", "text", "text" };
enum Column { Mark = 2, Predmet = 3, Tema = 4, Nazvanie = 5 };

constexpr int gradeCount = 6; // bars for the grades 0 to 5, a mark rounded to the nearest
constexpr int barWidth = 36;
constexpr int barGap = 12;
constexpr int chartHeight = 120;
constexpr int labelSpace = 20;

struct TestSummary
{
    QString subject;
    QString topic;
    QString test;
    int results = 0;
    int unreadableMarks = 0;
    double markSum = 0;
    std::array<int, gradeCount> grades {};

    int readMarks() const { return results - unreadableMarks; }
};

QString escaped(const QString &text)
{
    QString out = text.toHtmlEscaped(); // & < > "
    out.replace(QLatin1Char('\''), QStringLiteral("&#39;"));
    return out;
}

QString decimal(double value)
{
    return QString::number(value, 'f', 2).replace(QLatin1Char('.'), QLatin1Char(','));
}

const QString style = QStringLiteral(R"(
body { font-family: sans-serif; margin: 2em; color: #222; }
h1 { font-size: 1.6em; }
.tests { display: flex; flex-wrap: wrap; gap: 1.5em; }
.test { border: 1px solid #ccc; border-radius: 6px; padding: 0.8em 1.2em; }
.test h3 { margin: 0 0 0.3em 0; font-size: 1.05em; }
.test p { margin: 0.2em 0 0.6em 0; }
svg .bar { fill: #4a78b5; }
svg text { font-size: 11px; fill: #333; }
table { border-collapse: collapse; margin-top: 1em; }
th, td { border: 1px solid #bbb; padding: 0.25em 0.6em; text-align: left; }
th { background: #eef; cursor: pointer; user-select: none; }
th[aria-sort="ascending"]::after { content: " \25B2"; }
th[aria-sort="descending"]::after { content: " \25BC"; }
)");

// Sorts the rows of the results table by the clicked column; a second click reverses.
const QString sortScript = QStringLiteral(R"(
(function () {
  var table = document.getElementById('results');
  var heads = table.tHead.rows[0].cells;
  function key(cell, type) {
    var text = cell.textContent;
    if (type === 'number') {
      var n = parseFloat(text.replace(',', '.'));
      return isNaN(n) ? -Infinity : n;
    }
    return text;
  }
  function sortBy(column) {
    var head = heads[column];
    var type = head.getAttribute('data-type');
    var ascending = head.getAttribute('aria-sort') !== 'ascending';
    var body = table.tBodies[0];
    var rows = Array.prototype.slice.call(body.rows);
    rows.sort(function (a, b) {
      var x = key(a.cells[column], type), y = key(b.cells[column], type);
      var order = type === 'number' ? (x < y ? -1 : x > y ? 1 : 0) : x.localeCompare(y, 'ru');
      return ascending ? order : -order;
    });
    for (var i = 0; i < heads.length; i++) heads[i].removeAttribute('aria-sort');
    head.setAttribute('aria-sort', ascending ? 'ascending' : 'descending');
    rows.forEach(function (row) { body.appendChild(row); });
  }
  Array.prototype.forEach.call(heads, function (head, column) {
    head.addEventListener('click', function () { sortBy(column); });
  });
})();
)");

class ReportWriter
{
public:
    void add(const QStringList &row)
    {
        m_rows.append(row);
        TestSummary &summary = m_tests[{ row.at(Predmet), row.at(Tema), row.at(Nazvanie) }];
        summary.subject = row.at(Predmet);
        summary.topic = row.at(Tema);
        summary.test = row.at(Nazvanie);
        ++summary.results;
        const std::optional<double> mark = parseMark(row.at(Mark));
        if (!mark) {
            ++summary.unreadableMarks;
            return;
        }
        summary.markSum += *mark;
        const int grade = std::clamp(int(std::floor(*mark + 0.5)), 0, gradeCount - 1);
        ++summary.grades[grade];
    }

    qint64 rowCount() const { return m_rows.size(); }

    QString page(const QString &dataDir) const
    {
        QString html;
        html += QStringLiteral(
                    "<!DOCTYPE html>\n<html lang=\"ru\">\n<head>\n<meta charset=\"utf-8\">\n"
                    "<title>Результаты тестов</title>\n<style>")
            + style + QStringLiteral("</style>\n</head>\n<body>\n<h1>Результаты тестов</h1>\n");
        html += QStringLiteral("<p>Данные: %1. Всего результатов: %2.</p>\n")
                    .arg(escaped(dataDir))
                    .arg(m_rows.size());
        html += testSections();
        html += resultsTable();
        html += QStringLiteral("<script>") + sortScript
            + QStringLiteral("</script>\n</body>\n</html>\n");
        return html;
    }

private:
    QList<TestSummary> sortedTests() const
    {
        QList<TestSummary> tests = m_tests.values();
        QCollator collator;
        collator.setNumericMode(true);
        std::stable_sort(
            tests.begin(), tests.end(), [&](const TestSummary &a, const TestSummary &b) {
                for (const auto &[x, y] : { std::pair { &a.subject, &b.subject },
                         { &a.topic, &b.topic }, { &a.test, &b.test } })
                    if (const int order = collator.compare(*x, *y); order != 0)
                        return order < 0;
                return false;
            });
        return tests;
    }

    QString testSections() const
    {
        if (m_tests.isEmpty())
            return QStringLiteral("<p>Результатов нет.</p>\n");
        QString html = QStringLiteral("<h2>Тесты</h2>\n<div class=\"tests\">\n");
        for (const TestSummary &test : sortedTests())
            html += testSection(test);
        return html + QStringLiteral("</div>\n");
    }

    static QString testSection(const TestSummary &test)
    {
        QString html = QStringLiteral("<section class=\"test\">\n<h3>%1 / %2 / %3</h3>\n")
                           .arg(escaped(test.subject), escaped(test.topic), escaped(test.test));
        const QString mean
            = test.readMarks() > 0 ? decimal(test.markSum / test.readMarks()) : QStringLiteral("—");
        html += QStringLiteral("<p>Результатов: <span class=\"count\">%1</span>; средняя оценка: "
                               "<span class=\"mean\">%2</span>")
                    .arg(test.results)
                    .arg(mean);
        if (test.unreadableMarks > 0)
            html += QStringLiteral("; оценок, которые не удалось прочитать: %1")
                        .arg(test.unreadableMarks);
        return html + QStringLiteral("</p>\n") + chart(test) + QStringLiteral("</section>\n");
    }

    static QString chart(const TestSummary &test)
    {
        const int highest = std::max(1, *std::max_element(test.grades.begin(), test.grades.end()));
        const int width = gradeCount * (barWidth + barGap) + barGap;
        const int height = chartHeight + 2 * labelSpace;
        QString svg
            = QStringLiteral("<svg class=\"chart\" xmlns=\"http://www.w3.org/2000/svg\" "
                             "width=\"%1\" height=\"%2\" viewBox=\"0 0 %1 %2\" role=\"img\" "
                             "aria-label=\"Распределение оценок\">\n")
                  .arg(width)
                  .arg(height);
        for (int grade = 0; grade < gradeCount; ++grade) {
            const int count = test.grades.at(grade);
            const int barHeight = count * chartHeight / highest;
            const int x = barGap + grade * (barWidth + barGap);
            const int top = labelSpace + chartHeight - barHeight;
            svg += QStringLiteral(
                "<rect class=\"bar\" data-grade=\"%1\" data-count=\"%2\" x=\"%3\" "
                "y=\"%4\" width=\"%5\" height=\"%6\"><title>Оценка %1: %2</title>"
                "</rect>\n")
                       .arg(grade)
                       .arg(count)
                       .arg(x)
                       .arg(top)
                       .arg(barWidth)
                       .arg(barHeight);
            const int middle = x + barWidth / 2;
            svg += QStringLiteral("<text x=\"%1\" y=\"%2\" text-anchor=\"middle\">%3</text>\n")
                       .arg(middle)
                       .arg(top - 4)
                       .arg(count);
            svg += QStringLiteral("<text x=\"%1\" y=\"%2\" text-anchor=\"middle\">%3</text>\n")
                       .arg(middle)
                       .arg(height - 4)
                       .arg(grade);
        }
        return svg + QStringLiteral("</svg>\n");
    }

    QString resultsTable() const
    {
        QString html
            = QStringLiteral("<h2>Все результаты</h2>\n<table id=\"results\">\n<thead><tr>");
        for (int i = 0; i < columnTitles.size(); ++i)
            html += QStringLiteral("<th data-type=\"%1\">%2</th>")
                        .arg(columnTypes.at(i), escaped(columnTitles.at(i)));
        html += QStringLiteral("</tr></thead>\n<tbody>\n");
        for (const QStringList &row : m_rows) {
            html += QStringLiteral("<tr>");
            for (const QString &value : row)
                html += QStringLiteral("<td>") + escaped(value) + QStringLiteral("</td>");
            html += QStringLiteral("</tr>\n");
        }
        return html + QStringLiteral("</tbody>\n</table>\n");
    }

    QList<QStringList> m_rows;
    QMap<std::tuple<QString, QString, QString>, TestSummary> m_tests;
};

} // namespace

std::optional<double> parseMark(const QString &mark)
{
    QString text = mark.trimmed();
    text.replace(QLatin1Char(','), QLatin1Char('.'));
    bool ok = false;
    const double value = text.toDouble(&ok);
    if (!ok || !std::isfinite(value))
        return std::nullopt;
    return value;
}

qint64 writeHtmlReport(const QString &dataDir, const QString &htmlFile)
{
    ReportWriter writer;
    {
        Database files(dataDir, { "res" }, Database::Access::Read);
        QSqlQuery query = files.prepare(resultsSql);
        query.setForwardOnly(true);
        Database::run(query);
        while (query.next()) {
            QStringList row;
            for (int i = 0; i < columnTitles.size(); ++i)
                row << query.value(i).toString();
            writer.add(row);
        }
    }
    QSaveFile file(htmlFile);
    if (!file.open(QIODevice::WriteOnly))
        throw FileError(QStringLiteral("%1: %2").arg(htmlFile, file.errorString()));
    const QByteArray bytes = writer.page(dataDir).toUtf8();
    if (file.write(bytes) != bytes.size() || !file.commit())
        throw FileError(QStringLiteral("%1: %2").arg(htmlFile, file.errorString()));
    return writer.rowCount();
}
