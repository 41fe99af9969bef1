#include "support/spoolfile.h"

#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QUuid>
#include <QVariant>

namespace spoolfile {

QString of(const QString &home)
{
    return home + QStringLiteral("/Test/spool.db");
}

QList<QStringList> rows(const QString &file)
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
        if (!q.exec(QStringLiteral("select datadir, sirname, mark from spool order by id")))
            qFatal("%s", qPrintable(q.lastError().text()));
        while (q.next())
            out << QStringList { q.value(0).toString(), q.value(1).toString(),
                q.value(2).toString() };
    }
    QSqlDatabase::removeDatabase(name);
    return out;
}

} // namespace spoolfile
