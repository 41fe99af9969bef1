#include "testdb/init.h"

#include "catalogue/database.h"
#include "catalogue/schema.h"
#include "testdb/errors.h"

#include <QDir>
#include <QFileInfo>

void createDataDir(const QString &dataDir)
{
    const QStringList files = schema::tableNames() << QString::fromLatin1(schema::sittingFile);
    for (const QString &file : files) {
        const QString path = schema::filePath(dataDir, file);
        if (QFileInfo::exists(path))
            throw DataDirError(QStringLiteral("%1 exists already: init makes a new data "
                                              "directory and overwrites no table")
                                   .arg(path));
    }
    if (!QDir().mkpath(dataDir))
        throw FileError(QStringLiteral("%1: cannot create the folder").arg(dataDir));
    for (const schema::Table &table : schema::all())
        Database::createTableFile(dataDir, table);
    Database::createSittingFile(dataDir);
}
