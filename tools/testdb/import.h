#pragma once

#include "testdb/question.h"

#include <QList>
#include <QString>

struct ImportCounts
{
    int newSubjects = 0;
    int newTopics = 0;
    int tests = 0;
    int questions = 0;
};

// Adds the tests to the catalogue of a data directory in one transaction over the five
// catalogue files: all of it is written or nothing. A subject already present by name is
// reused, as is a topic present by name under that subject; new IDs continue after the
// highest ones present. Question numbers run 1, 2, ... in the order given.
ImportCounts importTests(const QString &dataDir, const QList<SourceTest> &tests);
