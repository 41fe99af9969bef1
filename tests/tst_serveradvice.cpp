/*
 * Checks, row by row, that a connection string parsed by serverconf::parse gives the exact
 * password file line, with * for missing settings and escapes inside fields.
 */
#include "catalogue/serveradvice.h"

#include <QTest>

// The line for ~/.pgpass that the PC folder and the messages give: libpq reads it field by
// field, split at every ':' that no '\' escapes.
class TestServerAdvice : public QObject
{
    Q_OBJECT

private slots:
    void passwordFileLine_data()
    {
        QTest::addColumn<QString>("conninfo");
        QTest::addColumn<QString>("line");
        // The user=admin must not reach the line: the role comes from the caller's argument.
        QTest::newRow("host, port and database") << "host=school port=5433 dbname=tests user=admin"
                                                 << "school:5433:tests:tester_student:PASSWORD";
        QTest::newRow("what the settings leave open matches anything")
            << "host=school"
            << "school:*:*:tester_student:PASSWORD";
        QTest::newRow("an IPv6 address has its colons escaped")
            << "host=fe80::1 dbname=tests"
            << "fe80\\:\\:1:*:tests:tester_student:PASSWORD";
        // Past the C++ literal the setting reads 'a\\b', which conninfo quoting turns into a\b;
        // the file line then doubles that backslash again, to a\\b.
        QTest::newRow("a backslash is escaped") << "host=school dbname='a\\\\b'"
                                                << "school:*:a\\\\b:tester_student:PASSWORD";
        QTest::newRow("a socket folder is the host")
            << "host=/run/postgresql dbname=tests"
            << "/run/postgresql:*:tests:tester_student:PASSWORD";
    }

    void passwordFileLine()
    {
        QFETCH(QString, conninfo);
        QFETCH(QString, line);
        const QList<serverconf::Setting> server = serverconf::parse(conninfo, "test");
        // The rows spell the role out, so changing studentRole's value fails them all.
        QCOMPARE(advice::passwordFileLine(server, advice::studentRole, "PASSWORD"), line);
    }
};

QTEST_GUILESS_MAIN(TestServerAdvice)
#include "tst_serveradvice.moc"
