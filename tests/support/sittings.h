#pragma once

#include "support/fixture.h"

#include <QDateTime>
#include <QString>

// The sitting tables in a test's data directory: data/sitting.db on files, the same tables
// on the server with the triggers that notify the console.
void addSittingTables(DataDir &dir);

// A PC of the room writing its sittings by the rules every writer keeps, each statement on a
// connection of its own, as another program would.
class SittingPc
{
public:
    explicit SittingPc(DataDir &dir, QString host = QStringLiteral("pc-01"));

    struct Start
    {
        QString surname, firstname;
        qint32 testid = 1;
        int questions = 3;
        double testMinutes = 0;
        QString subject = QStringLiteral("Математика");
        QString topic = QStringLiteral("Дроби");
        QString testname = QStringLiteral("Сложение");
    };
    // A running sitting, started and seen now; returns its uuid.
    QString begin(const Start &start);
    void answer(const QString &uuid, int position, qint32 question, bool correct);
    // Refreshes seen and returns the extra minutes, as the running program does.
    int heartbeat(const QString &uuid);
    // As if the sitting had started and been last seen this many seconds ago.
    void age(const QString &uuid, int seconds);
    void abandon(const QString &uuid);
    // The program's own finish: the sitting finished with its grade text, and its res row.
    void finish(const QString &uuid, const QString &grade);

    QVariant timeValue(const QDateTime &utc) const;

private:
    DataDir &m_dir;
    QString m_host;
};
