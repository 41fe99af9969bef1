#include "support/fixture.h"
#include "tst_testdb_run.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <unistd.h>

// testdb report: the page is rendered by a real browser; what it shows is read from the
// browser's DOM by a small probe script added to a copy of the page.
class TestdbReport : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void pageIsSelfContained();
    void chartsAndTableInBrowser();
    void clickOnColumnTitleSorts();
    void needsHtmlOption();

private:
    QString writeReport();
    // Runs the page with the probe appended; the probe's lines run after the page's script.
    QJsonObject probe(const QString &page, const QString &actions);

    QString m_chromium;
    DataDir m_data;
    QTemporaryDir m_out;
};

namespace {

const QString hostileName = QStringLiteral("<script>alert('x')</script> & \"Дроби\"");

// Collects what the page shows: per chart its title, count, mean and bars; the table's
// titles and cells. Encoded in base64 so the DOM dump cannot change it.
const QString probeScript = QStringLiteral(R"(
function snapshot() {
  var charts = Array.prototype.map.call(document.querySelectorAll('section.test'), function (s) {
    return {
      title: s.querySelector('h3').textContent,
      count: s.querySelector('.count').textContent,
      mean: s.querySelector('.mean').textContent,
      bars: Array.prototype.map.call(s.querySelectorAll('svg rect.bar'), function (r) {
        return [r.getAttribute('data-grade'), r.getAttribute('data-count'),
                r.getBBox().height];
      })
    };
  });
  var table = document.getElementById('results');
  return {
    charts: charts,
    svgCount: document.querySelectorAll('svg').length,
    scripts: Array.prototype.map.call(document.scripts, function (s) { return s.text.length; }),
    heads: Array.prototype.map.call(table.tHead.rows[0].cells, function (c) { return c.textContent; }),
    rows: Array.prototype.map.call(table.tBodies[0].rows, function (r) {
      return Array.prototype.map.call(r.cells, function (c) { return c.textContent; });
    })
  };
}
function clickTitle(text) {
  Array.prototype.forEach.call(document.querySelectorAll('#results th'), function (th) {
    if (th.textContent === text) th.click();
  });
}
var probe = {};
%1
var pre = document.createElement('pre');
pre.id = 'probe';
pre.textContent = btoa(unescape(encodeURIComponent(JSON.stringify(probe))));
document.body.appendChild(pre);
)");

QStringList column(const QJsonArray &rows, int index)
{
    QStringList out;
    for (const QJsonValue &row : rows)
        out << row.toArray().at(index).toString();
    return out;
}

} // namespace

void TestdbReport::initTestCase()
{
    m_chromium = QStandardPaths::findExecutable("chromium");
    const QList<QStringList> rows = {
        { "Иванов", "Пётр", "3,33333333333333", "Математика", "Алгебра", hostileName,
            "2024-05-01" },
        { "Петрова", "Анна", "5", "Математика", "Алгебра", hostileName, "2024-05-02" },
        { "Сидоров", "Иван", "4.5", "Математика", "Алгебра", hostileName, "2024-05-03" },
        { "Алексеев", "Олег", "не число", "Математика", "Алгебра", hostileName, "2024-05-04" },
        { "Ёлкина", "Мария", "1,66666666666667", "География", "Материки", "Евразия", "2024-05-05" },
        { "Борисов", "Глеб", "0", "География", "Материки", "Евразия", "2024-05-06" },
        { "Яковлев", "Ян", "10", "География", "Материки", "Евразия", "2024-05-07" },
    };
    for (const QStringList &row : rows) {
        QVariantList values;
        for (const QString &value : row)
            values << value;
        m_data.exec("res", "insert into res values (?, ?, ?, ?, ?, ?, ?)", values);
    }
}

QString TestdbReport::writeReport()
{
    const QString page = m_out.filePath("report.html");
    const TestdbRun run = runTestdb({ "report", m_data.data(), "--html", page });
    if (run.exitCode != 0)
        qFatal("testdb report failed: %s", qPrintable(run.err));
    return page;
}

QJsonObject TestdbReport::probe(const QString &page, const QString &actions)
{
    QFile source(page);
    if (!source.open(QIODevice::ReadOnly))
        qFatal("cannot read the report");
    QString html = QString::fromUtf8(source.readAll());
    html.replace("</body>", "<script>" + probeScript.arg(actions) + "</script>\n</body>");
    const QString probed = m_out.filePath("probed.html");
    writeTextFile(probed, html.toUtf8());

    QTemporaryDir profile;
    QStringList arguments = { "--headless", "--disable-gpu", "--disable-quic", "--no-first-run",
        "--disable-background-networking", "--disable-component-update", "--disable-sync",
        "--user-data-dir=" + profile.path() };
    if (geteuid() == 0)
        arguments << "--no-sandbox";
    arguments << "--dump-dom" << QUrl::fromLocalFile(probed).toString();
    QProcess browser;
    browser.start(m_chromium, arguments);
    if (!browser.waitForFinished(60000) || browser.exitCode() != 0)
        qFatal("chromium failed: %s", browser.readAllStandardError().constData());
    const QString dom = QString::fromUtf8(browser.readAllStandardOutput());
    const QRegularExpressionMatch found
        = QRegularExpression(R"(<pre id="probe">([A-Za-z0-9+/=]+)</pre>)").match(dom);
    if (!found.hasMatch())
        qFatal("no probe in the DOM: %s", qPrintable(dom.left(2000)));
    return QJsonDocument::fromJson(QByteArray::fromBase64(found.captured(1).toLatin1())).object();
}

void TestdbReport::pageIsSelfContained()
{
    QFile file(writeReport());
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QString html = QString::fromUtf8(file.readAll());
    // Nothing is fetched: no link, no source file, no stylesheet import, no font, no URL
    // other than the SVG namespace name.
    for (const char *fetch : { "<link", "src=", "@import", "url(", "@font-face", "href=" })
        QVERIFY2(!html.contains(QLatin1String(fetch), Qt::CaseInsensitive), fetch);
    QString withoutNamespace = html;
    withoutNamespace.remove("xmlns=\"http://www.w3.org/2000/svg\"");
    QVERIFY(!withoutNamespace.contains("http"));
    // Values are escaped: the hostile test name never becomes markup.
    QVERIFY(!html.contains(hostileName));
    QVERIFY(
        html.contains("&lt;script&gt;alert(&#39;x&#39;)&lt;/script&gt; &amp; &quot;Дроби&quot;"));
}

void TestdbReport::chartsAndTableInBrowser()
{
    if (m_chromium.isEmpty())
        QSKIP("chromium is not installed");
    const QJsonObject page = probe(writeReport(), "probe = snapshot();");

    // The page's own script is there; no script came from the hostile name.
    QCOMPARE(page["scripts"].toArray().size(), 2);
    const QJsonArray charts = page["charts"].toArray();
    QCOMPARE(charts.size(), 2);
    QCOMPARE(page["svgCount"].toInt(), 2);

    // Tests in name order: География before Математика.
    const QJsonObject geography = charts.at(0).toObject();
    QCOMPARE(geography["title"].toString(), QStringLiteral("География / Материки / Евразия"));
    QCOMPARE(geography["count"].toString(), QStringLiteral("3"));
    QCOMPARE(geography["mean"].toString(), QStringLiteral("3,89")); // (5/3 + 0 + 10) / 3
    const QJsonObject maths = charts.at(1).toObject();
    QCOMPARE(maths["title"].toString(), "Математика / Алгебра / " + hostileName);
    QCOMPARE(maths["count"].toString(), QStringLiteral("4"));
    QCOMPARE(maths["mean"].toString(), QStringLiteral("4,28")); // (10/3 + 5 + 4,5) / 3

    // Bars for the grades 0 to 5, marks rounded to the nearest grade; the tallest bar is
    // the fullest grade, an empty grade has no height.
    const auto bars = [](const QJsonObject &chart) {
        QList<QPair<QString, QString>> out;
        for (const QJsonValue &bar : chart["bars"].toArray())
            out.append({ bar.toArray().at(0).toString(), bar.toArray().at(1).toString() });
        return out;
    };
    QCOMPARE(bars(geography),
        (QList<QPair<QString, QString>> {
            { "0", "1" }, { "1", "0" }, { "2", "1" }, { "3", "0" }, { "4", "0" }, { "5", "1" } }));
    QCOMPARE(bars(maths),
        (QList<QPair<QString, QString>> {
            { "0", "0" }, { "1", "0" }, { "2", "0" }, { "3", "1" }, { "4", "0" }, { "5", "2" } }));
    const QJsonArray mathsBars = maths["bars"].toArray();
    QVERIFY(mathsBars.at(5).toArray().at(2).toDouble() > 0);
    QCOMPARE(
        mathsBars.at(3).toArray().at(2).toDouble() * 2, mathsBars.at(5).toArray().at(2).toDouble());
    QCOMPARE(mathsBars.at(0).toArray().at(2).toDouble(), 0.0);

    const QJsonArray heads = page["heads"].toArray();
    QCOMPARE(heads.toVariantList(),
        QVariantList(
            { "Sirname", "Name", "Mark", "Predmet", "Tema", "Nazvanie", "Дата решения теста" }));
    const QJsonArray rows = page["rows"].toArray();
    QCOMPARE(rows.size(), 7);
    QCOMPARE(rows.at(0).toArray().toVariantList(),
        QVariantList({ "Иванов", "Пётр", "3,33333333333333", "Математика", "Алгебра", hostileName,
            "2024-05-01" }));
}

void TestdbReport::clickOnColumnTitleSorts()
{
    if (m_chromium.isEmpty())
        QSKIP("chromium is not installed");
    const QJsonObject sorted = probe(writeReport(), R"(
        clickTitle('Mark'); probe.byMark = snapshot().rows;
        clickTitle('Mark'); probe.byMarkDown = snapshot().rows;
        clickTitle('Sirname'); probe.bySirname = snapshot().rows;
        clickTitle('Дата решения теста'); clickTitle('Дата решения теста');
        probe.byDateDown = snapshot().rows;
    )");
    // Marks as numbers, either decimal sign; what is no number comes first.
    QCOMPARE(column(sorted["byMark"].toArray(), 2),
        QStringList({ "не число", "0", "1,66666666666667", "3,33333333333333", "4.5", "5", "10" }));
    QCOMPARE(column(sorted["byMarkDown"].toArray(), 2),
        QStringList({ "10", "5", "4.5", "3,33333333333333", "1,66666666666667", "0", "не число" }));
    // Russian alphabetical order: Ё sorts with Е, before И, not after Я as its code would.
    QCOMPARE(column(sorted["bySirname"].toArray(), 0),
        QStringList(
            { "Алексеев", "Борисов", "Ёлкина", "Иванов", "Петрова", "Сидоров", "Яковлев" }));
    QCOMPARE(column(sorted["byDateDown"].toArray(), 6),
        QStringList({ "2024-05-07", "2024-05-06", "2024-05-05", "2024-05-04", "2024-05-03",
            "2024-05-02", "2024-05-01" }));
    // A whole row moves together.
    QCOMPARE(
        sorted["byMark"].toArray().at(0).toArray().at(0).toString(), QStringLiteral("Алексеев"));
}

void TestdbReport::needsHtmlOption()
{
    const TestdbRun run = runTestdb({ "report", m_data.data() });
    QCOMPARE(run.exitCode, 2);
    QVERIFY2(run.err.contains("--html"), qPrintable(run.err));
}

QTEST_GUILESS_MAIN(TestdbReport)
#include "tst_testdb_report.moc"
