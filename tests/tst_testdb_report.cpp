#include "support/fixture.h"
#include "tst_testdb_run.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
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
    void chartsAndTablesInBrowser();
    void clickOnColumnTitleSorts();
    void aggregatesAcrossWindows();
    void needsHtmlOption();

private:
    // These fail the test (QVERIFY) rather than abort, so temporary folders go too.
    void writeReport(const DataDir &data, QString &page);
    // Runs the page with the probe appended; the probe's lines run after the page's script.
    void probe(const QString &page, const QString &actions, QJsonObject &result);
    void runBrowser(const QStringList &arguments, QString &dom);

    QString m_chromium;
    bool m_noSandbox = geteuid() == 0; // as root the browser starts only without its sandbox
    DataDir m_data;
    QTemporaryDir m_out;
};

namespace {

const QString hostileName = QStringLiteral("<script>alert('x')</script> & \"Дроби\"");

// Collects what the page shows: per chart its title, count, mean and bars; the titles and
// cells of the tables of recent results and of people. Encoded in base64 so the DOM dump
// cannot change it.
const QString probeScript = QStringLiteral(R"(
function table(id) {
  var t = document.getElementById(id);
  return {
    heads: Array.prototype.map.call(t.tHead.rows[0].cells, function (c) { return c.textContent; }),
    rows: Array.prototype.map.call(t.tBodies[0].rows, function (r) {
      return Array.prototype.map.call(r.cells, function (c) { return c.textContent; });
    })
  };
}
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
  return {
    charts: charts,
    svgCount: document.querySelectorAll('svg').length,
    scripts: Array.prototype.map.call(document.scripts, function (s) { return s.text.length; }),
    recent: table('recent'),
    people: table('people'),
    leftOut: document.querySelectorAll('.left-out').length
  };
}
function clickTitle(id, text) {
  Array.prototype.forEach.call(document.querySelectorAll('#' + id + ' th'), function (th) {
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

QList<QStringList> cells(const QJsonArray &rows)
{
    QList<QStringList> out;
    for (const QJsonValue &row : rows) {
        QStringList values;
        for (const QJsonValue &value : row.toArray())
            values << value.toString();
        out << values;
    }
    return out;
}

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

void TestdbReport::writeReport(const DataDir &data, QString &page)
{
    page = m_out.filePath("report.html");
    const TestdbRun run = runTestdb({ "report", data.data(), "--html", page });
    QVERIFY2(run.exitCode == 0, qPrintable(run.err));
}

void TestdbReport::runBrowser(const QStringList &arguments, QString &dom)
{
    QTemporaryDir profile;
    QStringList all = { "--headless", "--disable-gpu", "--disable-quic", "--no-first-run",
        "--disable-background-networking", "--disable-component-update", "--disable-sync",
        "--user-data-dir=" + profile.path() };
    if (m_noSandbox)
        all << "--no-sandbox";
    QProcess browser;
    browser.start(m_chromium, all + arguments);
    QVERIFY2(browser.waitForFinished(60000), "chromium did not finish");
    const QByteArray errors = browser.readAllStandardError();
    // Where the system gives the browser no sandbox (no user namespaces, no setuid helper),
    // it stops at once; the test's own page needs none.
    if (browser.exitCode() != 0 && !m_noSandbox && errors.contains("No usable sandbox")) {
        m_noSandbox = true;
        runBrowser(arguments, dom);
        return;
    }
    QVERIFY2(browser.exitCode() == 0, errors.constData());
    dom = QString::fromUtf8(browser.readAllStandardOutput());
}

void TestdbReport::probe(const QString &page, const QString &actions, QJsonObject &result)
{
    QFile source(page);
    QVERIFY(source.open(QIODevice::ReadOnly));
    QString html = QString::fromUtf8(source.readAll());
    html.replace("</body>", "<script>" + probeScript.arg(actions) + "</script>\n</body>");
    const QString probed = m_out.filePath("probed.html");
    writeTextFile(probed, html.toUtf8());

    QString dom;
    runBrowser({ "--dump-dom", QUrl::fromLocalFile(probed).toString() }, dom);
    if (QTest::currentTestFailed())
        return;
    const QRegularExpressionMatch found
        = QRegularExpression(R"(<pre id="probe">([A-Za-z0-9+/=]+)</pre>)").match(dom);
    QVERIFY2(found.hasMatch(), qPrintable(dom.left(2000)));
    result = QJsonDocument::fromJson(QByteArray::fromBase64(found.captured(1).toLatin1())).object();
}

void TestdbReport::pageIsSelfContained()
{
    QString page;
    writeReport(m_data, page);
    if (QTest::currentTestFailed())
        return;
    QFile file(page);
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

void TestdbReport::chartsAndTablesInBrowser()
{
    if (m_chromium.isEmpty())
        QSKIP("chromium is not installed");
    QString file;
    writeReport(m_data, file);
    QJsonObject page;
    if (!QTest::currentTestFailed())
        probe(file, "probe = snapshot();", page);
    if (QTest::currentTestFailed())
        return;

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

    // Recent results, newest first, grades with two places; a mark that is no number as it is.
    const QJsonObject recent = page["recent"].toObject();
    QCOMPARE(recent["heads"].toArray().toVariantList(),
        QVariantList({ "Фамилия", "Имя", "Оценка", "Предмет", "Тема", "Тест", "Дата" }));
    const QList<QStringList> recentRows = cells(recent["rows"].toArray());
    QCOMPARE(recentRows.size(), 7);
    QCOMPARE(recentRows.first(),
        QStringList(
            { "Яковлев", "Ян", "10,00", "География", "Материки", "Евразия", "2024-05-07" }));
    QCOMPARE(recentRows.last(),
        QStringList(
            { "Иванов", "Пётр", "3,33", "Математика", "Алгебра", hostileName, "2024-05-01" }));
    QCOMPARE(recentRows.at(3).at(2), QStringLiteral("не число"));

    // People in Russian alphabetical order, each with count, mean and last result.
    const QJsonObject people = page["people"].toObject();
    QCOMPARE(people["heads"].toArray().toVariantList(),
        QVariantList({ "Фамилия", "Имя", "Результатов", "Средняя оценка", "Последний тест",
            "Оценка", "Дата" }));
    const QList<QStringList> peopleRows = cells(people["rows"].toArray());
    QCOMPARE(peopleRows.size(), 7);
    QCOMPARE(peopleRows.at(0),
        QStringList({ "Алексеев", "Олег", "1", "—", hostileName, "не число", "2024-05-04" }));
    QCOMPARE(peopleRows.at(2),
        QStringList({ "Ёлкина", "Мария", "1", "1,67", "Евразия", "1,67", "2024-05-05" }));
    QCOMPARE(peopleRows.at(3),
        QStringList({ "Иванов", "Пётр", "1", "3,33", hostileName, "3,33", "2024-05-01" }));
    QCOMPARE(page["leftOut"].toInt(), 0);
}

void TestdbReport::clickOnColumnTitleSorts()
{
    if (m_chromium.isEmpty())
        QSKIP("chromium is not installed");
    QString file;
    writeReport(m_data, file);
    QJsonObject sorted;
    if (!QTest::currentTestFailed())
        probe(file, R"(
        clickTitle('recent', 'Оценка'); probe.byMark = table('recent').rows;
        clickTitle('recent', 'Оценка'); probe.byMarkDown = table('recent').rows;
        clickTitle('recent', 'Фамилия'); probe.bySirname = table('recent').rows;
        clickTitle('recent', 'Дата'); clickTitle('recent', 'Дата');
        probe.byDateDown = table('recent').rows;
        clickTitle('people', 'Средняя оценка'); probe.peopleByMean = table('people').rows;
    )",
            sorted);
    if (QTest::currentTestFailed())
        return;
    // Marks as numbers; what is no number comes first.
    QCOMPARE(column(sorted["byMark"].toArray(), 2),
        QStringList({ "не число", "0,00", "1,67", "3,33", "4,50", "5,00", "10,00" }));
    QCOMPARE(column(sorted["byMarkDown"].toArray(), 2),
        QStringList({ "10,00", "5,00", "4,50", "3,33", "1,67", "0,00", "не число" }));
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
    // The people's table sorts on its own: a mean of "—" first.
    QCOMPARE(column(sorted["peopleByMean"].toArray(), 3),
        QStringList({ "—", "0,00", "1,67", "3,33", "4,50", "5,00", "10,00" }));
}

// Far more results than one read takes at a time, from more people than the page lists:
// per test, per person and the latest results must come out as if read at once.
void TestdbReport::aggregatesAcrossWindows()
{
    if (m_chromium.isEmpty())
        QSKIP("chromium is not installed");
    constexpr int rows = 25000;
    constexpr int people = 1200; // "Ученик 0000" .. "Ученик 1199"
    // The first 10,000 results come from people 200 to 1199 only, the next 10,000 from
    // people 0 to 199, who then push people 1000 to 1199 out of the list; then everyone.
    // Each person takes ten results in a row, so that each has marks of every kind.
    const auto personOf = [](int i) {
        return i <= 10000 ? 200 + i / 10 % 1000 : i <= 20000 ? i / 10 % 200 : i / 10 % people;
    };
    const QStringList marks = { "5", "4", "3,33333333333333", "не число" };
    const QDate firstDay(2020, 1, 1);
    struct Expected
    {
        int results = 0;
        int read = 0;
        double sum = 0;
        int last = 0;
    };
    QList<Expected> expected(people);

    DataDir data;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "fill");
        db.setDatabaseName(data.file("res.db"));
        QVERIFY(db.open());
        QVERIFY(db.transaction());
        QSqlQuery insert(db);
        QVERIFY(insert.prepare("insert into res values (?, 'Имя', ?, 'Предмет', 'Тема', ?, ?)"));
        for (int i = 1; i <= rows; ++i) {
            const int person = personOf(i);
            insert.addBindValue(QString("Ученик %1").arg(person, 4, 10, QChar('0')));
            insert.addBindValue(marks.at(i % 4));
            insert.addBindValue(QString("Тест %1").arg(i % 2));
            insert.addBindValue(firstDay.addDays(i).toString(Qt::ISODate));
            QVERIFY2(insert.exec(), qPrintable(insert.lastError().text()));
            Expected &e = expected[person];
            ++e.results;
            if (i % 4 != 3) {
                ++e.read;
                e.sum += QStringList { "5", "4", "3.33333333333333" }.at(i % 4).toDouble();
            }
            e.last = i;
        }
        QVERIFY(db.commit());
    }
    QSqlDatabase::removeDatabase("fill");

    QString file;
    writeReport(data, file);
    QJsonObject page;
    if (!QTest::currentTestFailed())
        probe(file, "probe = snapshot();", page);
    if (QTest::currentTestFailed())
        return;

    // Even results: marks 5 and 10/3; odd ones: 4 and no number.
    const QJsonArray charts = page["charts"].toArray();
    QCOMPARE(charts.size(), 2);
    const QJsonObject even = charts.at(0).toObject();
    QCOMPARE(even["title"].toString(), QStringLiteral("Предмет / Тема / Тест 0"));
    QCOMPARE(even["count"].toString(), QStringLiteral("12500"));
    QCOMPARE(even["mean"].toString(), QStringLiteral("4,17"));
    const QJsonObject odd = charts.at(1).toObject();
    QCOMPARE(odd["count"].toString(), QStringLiteral("12500"));
    QCOMPARE(odd["mean"].toString(), QStringLiteral("4,00"));
    const auto counts = [](const QJsonObject &chart) {
        QStringList out;
        for (const QJsonValue &bar : chart["bars"].toArray())
            out << bar.toArray().at(1).toString();
        return out;
    };
    QCOMPARE(counts(even), QStringList({ "0", "0", "0", "6250", "0", "6250" }));
    QCOMPARE(counts(odd), QStringList({ "0", "0", "0", "0", "6250", "0" }));

    // The 50 latest, newest first.
    const QList<QStringList> recent = cells(page["recent"].toObject()["rows"].toArray());
    QCOMPARE(recent.size(), 50);
    for (int k = 0; k < recent.size(); ++k)
        QCOMPARE(recent.at(k).at(6), firstDay.addDays(rows - k).toString(Qt::ISODate));

    // People 0 to 999 with all their results; the others are said to be left out.
    const QList<QStringList> listed = cells(page["people"].toObject()["rows"].toArray());
    QCOMPARE(listed.size(), 1000);
    QCOMPARE(page["leftOut"].toInt(), 1);
    for (int person = 0; person < listed.size(); ++person) {
        const Expected &e = expected.at(person);
        const QString mean = e.read == 0
            ? QStringLiteral("—")
            : QString::number(e.sum / e.read, 'f', 2).replace('.', ',');
        const QString lastMark = QStringList { "5,00", "4,00", "3,33", "не число" }.at(e.last % 4);
        QCOMPARE(listed.at(person),
            QStringList({ QString("Ученик %1").arg(person, 4, 10, QChar('0')), "Имя",
                QString::number(e.results), mean, QString("Тест %1").arg(e.last % 2), lastMark,
                firstDay.addDays(e.last).toString(Qt::ISODate) }));
    }
}

void TestdbReport::needsHtmlOption()
{
    const TestdbRun run = runTestdb({ "report", m_data.data() });
    QCOMPARE(run.exitCode, 2);
    QVERIFY2(run.err.contains("--html"), qPrintable(run.err));
}

QTEST_GUILESS_MAIN(TestdbReport)
#include "tst_testdb_report.moc"
