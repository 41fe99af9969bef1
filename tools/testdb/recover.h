#pragma once

#include "catalogue/sittingstore.h"

#include <QList>
#include <QString>

// testdb recover DIR: stores in res the result of every finished sitting whose row res
// lacks (res refused it, and the spool that was to keep it lost it too), rebuilt from the
// sitting, each once: a row stored meanwhile, by the spool or an earlier recover, is not
// stored again. Returns the results it stored. A DIR without the sitting tables has none.
QList<UnstoredResult> recoverResults(const QString &dataDir);
