#pragma once

#include "testdb/question.h"

#include <QList>
#include <QString>
#include <QStringList>

// Reads a folder tree SUBJECT/TOPIC/TEST.txt (Aiken) or TEST.gift (GIFT): every test with
// its questions, subjects, topics and tests each in name order (numbers in names counted
// as numbers). Throws InputError, naming the file and line, at the first fault anywhere in
// the tree, and FileError when a file cannot be read. Nothing is written.
struct SourceTree
{
    QList<SourceTest> tests;
    QStringList skippedFolders; // subject or topic folders that hold no test
};

SourceTree readSourceTree(const QString &root);
