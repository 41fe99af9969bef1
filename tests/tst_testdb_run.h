#pragma once

#include <QByteArray>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTest>

// The real testdb executable, run as a teacher would run it.
struct TestdbRun
{
    int exitCode = -1;
    QString out;
    QString err;
    QByteArray outBytes; // standard output as written
};

inline TestdbRun runTestdb(const QStringList &arguments)
{
    QProcess process;
    process.start(QStringLiteral(TESTDB_EXE), arguments);
    if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit)
        qFatal("testdb %s did not finish", qPrintable(arguments.join(' ')));
    const QByteArray out = process.readAllStandardOutput();
    return { process.exitCode(), QString::fromUtf8(out),
        QString::fromUtf8(process.readAllStandardError()), out };
}

// Writes a file, making its folders; the text goes in as UTF-8.
inline void writeTextFile(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size())
        qFatal("cannot write %s", qPrintable(path));
}

// A digest of the bytes of every file in a folder, to see that nothing was written.
inline QByteArray folderDigest(const QString &folder)
{
    QCryptographicHash hash(QCryptographicHash::Sha256);
    for (const QFileInfo &entry : QDir(folder).entryInfoList(QDir::Files, QDir::Name)) {
        QFile file(entry.filePath());
        if (!file.open(QIODevice::ReadOnly))
            qFatal("cannot read %s", qPrintable(entry.filePath()));
        hash.addData(entry.fileName().toUtf8());
        hash.addData(file.readAll());
    }
    return hash.result();
}
