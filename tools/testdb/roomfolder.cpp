#include "testdb/roomfolder.h"

#include "catalogue/serveradvice.h"
#include "common/failure.h"
#include "options/optionsfile.h"

#include <QDir>
#include <QFileInfo>
#include <QSaveFile>

namespace {

const QString optionsFileName = QStringLiteral("option.txt");
const QString administratorFileName = QStringLiteral("admin.sql");
const QString pcFolderName = QStringLiteral("pc");
const QString passwordFileName = QStringLiteral("pgpass");
const QString passwordPlaceholder = QStringLiteral("PASSWORD");

void writeFile(const QString &path, const QByteArray &bytes,
    QFileDevice::Permissions permissions = QFileDevice::ReadOwner | QFileDevice::WriteOwner
        | QFileDevice::ReadGroup | QFileDevice::ReadOther)
{
    if (!QDir().mkpath(QFileInfo(path).path()))
        throw FileError(QStringLiteral("%1: cannot create the folder").arg(QFileInfo(path).path()));
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || !file.setPermissions(permissions)
        || file.write(bytes) != bytes.size() || !file.commit())
        throw FileError(QStringLiteral("%1: %2").arg(path, file.errorString()));
}

QList<serverconf::Setting> asRole(QList<serverconf::Setting> server, const QString &role)
{
    server.removeIf([](const serverconf::Setting &s) { return s.first == QLatin1String("user"); });
    server.append({ QStringLiteral("user"), role });
    return server;
}

} // namespace

bool writeDefaultOptions(const QString &dataDir)
{
    const QString path = QDir(dataDir).filePath(optionsFileName);
    if (QFileInfo::exists(path))
        return false;
    writeFile(path, defaultOptionsFileContent());
    return true;
}

QString databaseOf(const QList<serverconf::Setting> &server)
{
    for (const QString &key : { QStringLiteral("dbname"), QStringLiteral("user") })
        if (const QString value = advice::settingValue(server, key); !value.isEmpty())
            return value;
    return qEnvironmentVariable("USER");
}

QString writeAdministratorFile(const QString &dataDir, const QStringList &statements)
{
    QString text = QStringLiteral(
        "-- The roles of the test program and their rights, for an administrator of the\n"
        "-- server: run it in the database of the tables, psql -d DATABASE -f admin.sql\n"
        "\\set ON_ERROR_STOP on\n"
        "begin;\n");
    for (const QString &statement : statements)
        text += statement + QStringLiteral(";\n");
    text += QStringLiteral("commit;\n");
    const QString path
        = QFileInfo(QDir(dataDir).filePath(administratorFileName)).absoluteFilePath();
    writeFile(path, text.toUtf8());
    return path;
}

QString writePcFolder(
    const QString &dataDir, const QList<serverconf::Setting> &server, const QString &role)
{
    const QDir pc(QDir(dataDir).filePath(pcFolderName));
    const QList<serverconf::Setting> student = asRole(server, role);
    writeFile(pc.filePath(QStringLiteral("data/") + QString::fromLatin1(serverconf::fileName)),
        serverconf::join(student).toUtf8() + '\n');
    writeFile(pc.filePath(QStringLiteral("data/") + optionsFileName), defaultOptionsFileContent());
    writeFile(pc.filePath(passwordFileName),
        advice::passwordFileLine(student, role, passwordPlaceholder).toUtf8() + '\n',
        QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    return pc.path();
}
