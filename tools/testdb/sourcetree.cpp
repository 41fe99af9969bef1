#include "testdb/sourcetree.h"

#include "testdb/aiken.h"
#include "testdb/errors.h"
#include "testdb/gift.h"
#include "testdb/textfile.h"

#include <QCollator>
#include <QDir>
#include <QFileInfo>
#include <algorithm>

namespace {

const QString aikenSuffix = QStringLiteral(".txt");
const QString giftSuffix = QStringLiteral(".gift");

QFileInfoList sortedEntries(const QString &folder)
{
    QFileInfoList entries
        = QDir(folder).entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot, QDir::NoSort);
    QCollator collator;
    collator.setNumericMode(true);
    std::sort(entries.begin(), entries.end(), [&](const QFileInfo &a, const QFileInfo &b) {
        return collator.compare(a.fileName(), b.fileName()) < 0;
    });
    return entries;
}

[[noreturn]] void refuseEntry(const QFileInfo &entry, const QString &why)
{
    throw InputError(entry.filePath(), 1, why);
}

void requireFolder(const QFileInfo &entry)
{
    if (!entry.isDir())
        refuseEntry(entry,
            QStringLiteral("not a folder: a test file belongs in "
                           "SUBJECT/TOPIC/TEST.txt"));
}

bool hasSuffix(const QString &fileName, const QString &suffix)
{
    return fileName.endsWith(suffix, Qt::CaseInsensitive) && fileName.size() > suffix.size();
}

SourceTest readTestFile(const QFileInfo &file, const QString &subject, const QString &topic)
{
    const QString name = file.fileName();
    const bool gift = hasSuffix(name, giftSuffix);
    if (file.isDir() || (!gift && !hasSuffix(name, aikenSuffix)))
        refuseEntry(file,
            QStringLiteral("a topic folder holds test files TEST.txt (Aiken) or "
                           "TEST.gift (GIFT) only"));
    const QStringList lines = readTextLines(file.filePath());
    SourceTest test;
    test.subject = subject;
    test.topic = topic;
    test.test = name.chopped((gift ? giftSuffix : aikenSuffix).size());
    test.file = file.filePath();
    test.questions = gift ? parseGift(lines, file.filePath()) : parseAiken(lines, file.filePath());
    return test;
}

} // namespace

SourceTree readSourceTree(const QString &root)
{
    if (!QFileInfo(root).isDir())
        throw FileError(QStringLiteral("%1: no such folder").arg(root));
    SourceTree tree;
    for (const QFileInfo &subject : sortedEntries(root)) {
        requireFolder(subject);
        bool subjectHasTests = false;
        for (const QFileInfo &topic : sortedEntries(subject.filePath())) {
            requireFolder(topic);
            const QFileInfoList files = sortedEntries(topic.filePath());
            for (const QFileInfo &file : files)
                tree.tests << readTestFile(file, subject.fileName(), topic.fileName());
            if (files.isEmpty())
                tree.skippedFolders << topic.filePath();
            subjectHasTests = subjectHasTests || !files.isEmpty();
        }
        if (!subjectHasTests)
            tree.skippedFolders << subject.filePath();
    }
    return tree;
}
