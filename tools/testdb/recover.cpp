#include "testdb/recover.h"

#include "catalogue/database.h"

QList<UnstoredResult> recoverResults(const QString &dataDir)
{
    Database db(dataDir);
    SittingStore store(db);
    QList<UnstoredResult> stored;
    for (const UnstoredResult &result : store.unstoredResults())
        if (store.storeResult(result.uuid, result.row))
            stored << result;
    return stored;
}
