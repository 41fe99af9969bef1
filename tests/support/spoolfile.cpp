#include "support/spoolfile.h"

#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QUuid>
#include <QVariant>

namespace spoolfile {

QString of(const QString &home)
{
    return home + QStringLiteral("/Test/spool.db");
}

QList<QStringList> rows(const QString &file)
{
    return fileRows(file, QStringLiteral("select datadir, sirname, mark from spool order by id"));
}

QList<QStringList> fileRows(const QString &file, const QString &statement)
{
    QList<QStringList> out;
    if (!QFileInfo::exists(file))
        return out;
    const QString name = QUuid::createUuid().toString();
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(file);
        if (!db.open())
            qFatal("cannot open %s: %s", qPrintable(file), qPrintable(db.lastError().text()));
        QSqlQuery q(db);
        if (!q.exec(statement))
            qFatal("%s: %s", qPrintable(statement), qPrintable(q.lastError().text()));
        while (q.next()) {
            QStringList row;
            for (int i = 0; i < q.record().count(); ++i)
                row << q.value(i).toString();
            out << row;
        }
    }
    QSqlDatabase::removeDatabase(name);
    return out;
}

} // namespace spoolfile
