#include "support/fixture.h"
#include "tst_testdb_run.h"

#include <QStringDecoder>
#include <QTest>

// testdb export: every row of res as CSV, read back by a strict RFC 4180 reader.
class TestdbExport : public QObject
{
    Q_OBJECT

private slots:
    void rowsReadBackExactly();
    void emptyTableGivesHeaderOnly();
    void missingResFile();
};

namespace {

const QStringList header = { "Sirname", "Name", "Mark", "Predmet", "Tema", "Nazvanie", "DateTest" };

// Reads RFC 4180 CSV: records end with CR LF; a quoted field may hold commas, doubled
// quotes and line breaks; outside quotes no quote and no bare CR or LF may appear.
// Fails the test on any breach.
QList<QStringList> parseCsv(const QByteArray &bytes)
{
    QStringDecoder decoder(QStringDecoder::Utf8);
    const QString text = decoder.decode(bytes);
    if (decoder.hasError())
        qFatal("the CSV is not valid UTF-8");
    QList<QStringList> records;
    QStringList record;
    QString field;
    qsizetype i = 0;
    const auto fail
        = [&](const char *why) { qFatal("bad CSV at character %lld: %s", qlonglong(i), why); };
    while (i < text.size()) {
        if (text.at(i) == '"' && field.isEmpty()) {
            for (++i;; ++i) {
                if (i >= text.size())
                    fail("quoted field not closed");
                if (text.at(i) == '"') {
                    if (i + 1 < text.size() && text.at(i + 1) == '"') {
                        field += '"';
                        ++i;
                        continue;
                    }
                    ++i;
                    break;
                }
                field += text.at(i);
            }
            if (i < text.size() && text.at(i) != ',' && text.at(i) != '\r')
                fail("text after a closing quote");
            continue;
        }
        const QChar c = text.at(i);
        if (c == ',') {
            record << field;
            field.clear();
            ++i;
        } else if (c == '\r') {
            if (i + 1 >= text.size() || text.at(i + 1) != '\n')
                fail("CR without LF");
            record << field;
            records << record;
            record.clear();
            field.clear();
            i += 2;
        } else if (c == '\n' || c == '"') {
            fail("bare LF or quote outside quotes");
        } else {
            field += c;
            ++i;
        }
    }
    if (!record.isEmpty() || !field.isEmpty())
        fail("last record not ended by CR LF");
    return records;
}

} // namespace

void TestdbExport::rowsReadBackExactly()
{
    DataDir data;
    const QList<QVariantList> rows = {
        { "Иванов", "Пётр", "3,33333333333333", "Математика", "Алгебра", "Дроби", "2024-05-01" },
        { "O\"Brien", "Jo, Jr.", "5", "Английский", "Грамматика", "\"Времена\"", "2024-05-02" },
        { "Сидорова", "Анна\nМария", "4,5", "Физика", "Механика", "Сила,\r\nмасса", "2024-05-03" },
        { "", " пробелы ", "0", "\"\"", ",", "\r", "2024-12-31" },
        { QVariant(), "Без фамилии", QVariant(), "П", "Т", "Н", QVariant() },
        { "Ёлкин", "Ёж", "2,5", "Литература", "Поэзия «Серебряного века»", "Тест №1",
            "2025-01-09" },
    };
    for (const QVariantList &row : rows)
        data.exec("res", "insert into res values (?, ?, ?, ?, ?, ?, ?)", row);

    const TestdbRun run = runTestdb({ "export", data.data() });
    QCOMPARE(run.exitCode, 0);
    const QList<QStringList> records = parseCsv(run.outBytes);
    QCOMPARE(records.value(0), header);
    QCOMPARE(records.mid(1), data.results());
    QCOMPARE(records.value(3).value(1), QStringLiteral("Анна\nМария")); // the line break kept

    const QString csvFile = data.root() + "/results.csv";
    const TestdbRun toFile = runTestdb({ "export", data.data(), "--csv", csvFile });
    QCOMPARE(toFile.exitCode, 0);
    QFile file(csvFile);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), run.outBytes);
}

void TestdbExport::emptyTableGivesHeaderOnly()
{
    DataDir data;
    const TestdbRun run = runTestdb({ "export", data.data() });
    QCOMPARE(run.exitCode, 0);
    QCOMPARE(run.outBytes, header.join(',').toUtf8() + "\r\n");
}

void TestdbExport::missingResFile()
{
    DataDir data;
    data.removeFile("res.db");
    const QString csvFile = data.root() + "/results.csv";
    const TestdbRun run = runTestdb({ "export", data.data(), "--csv", csvFile });
    QCOMPARE(run.exitCode, 2);
    QVERIFY2(run.err.contains("res.db"), qPrintable(run.err));
    QVERIFY(!QFile::exists(csvFile));
    QVERIFY(!QFile::exists(data.file("res.db"))); // reading made no file
}

QTEST_GUILESS_MAIN(TestdbExport)
#include "tst_testdb_export.moc"
