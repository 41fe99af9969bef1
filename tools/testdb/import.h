#pragma once

#include "testdb/sourcetree.h"

#include <QString>

struct ImportCounts
{
    int newSubjects = 0;
    int newTopics = 0;
    int tests = 0; // replaced ones included
    int replacedTests = 0;
    int questions = 0;
};

// What to do with a test that the catalogue holds already under the same subject, topic
// and name.
enum class ExistingTest { Refuse, Replace };

// Adds the tests of a source tree to the catalogue of a data directory in one transaction
// over the five catalogue files: all of it is written or nothing. Before anything is
// written, the tree's own problems and every test that the catalogue holds already (unless
// it is to be replaced) refuse the whole import with ImportRefused, which names each one.
// A subject already present by name is reused, as is a topic present by name under that
// subject; new IDs continue after the highest ones present. A replaced test keeps its ID
// and gets the new questions and answers. Question numbers run 1, 2, ... in the order given.
ImportCounts importTests(const QString &dataDir, const SourceTree &tree, ExistingTest existing);
