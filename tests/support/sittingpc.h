#pragma once

#include "catalogue/database.h"
#include "catalogue/sittingstore.h"
#include "support/fixture.h"

#include <QDateTime>
#include <QHash>
#include <QString>

// A PC of the room taking tests: the program's sitting store on a connection of its own,
// writing by the rules every writer keeps. The data directory must keep sittings.
class SittingPc
{
public:
    explicit SittingPc(DataDir &dir);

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
    void abandon(const QString &uuid);
    // The program's own finish: the sitting finished with its grade text, and its res row.
    void finish(const QString &uuid, const QString &grade);
    // As if the sitting had started and been last seen this many seconds ago (its PC went
    // quiet then).
    void age(const QString &uuid, int seconds);

private:
    DataDir &m_dir;
    Database m_db;
    SittingStore m_store;
    QHash<QString, Start> m_started;
};
