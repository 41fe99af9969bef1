#include "support/room.h"

#include "catalogue/failure.h"

#include <QFile>

namespace {

// ALTER ROLE takes no parameters; the password is this constant.
const QString teacherPassword = QStringLiteral("teacher-secret");

const QStringList sittingTablesSql = {
    QStringLiteral(
        "create table sitting (uuid uuid primary key, surname text collate \"C\" not null, "
        "firstname text collate \"C\" not null, subject text collate \"C\" not null, "
        "topic text collate \"C\" not null, testname text collate \"C\" not null, "
        "testid integer not null, host text collate \"C\" not null, questions integer not null, "
        "plan text collate \"C\" not null, question_seconds double precision not null, "
        "test_minutes double precision not null, extra_minutes integer not null default 0, "
        "started timestamptz not null, seen timestamptz not null, "
        "state text collate \"C\" not null, finished timestamptz, grade text collate \"C\")"),
    QStringLiteral("create index sitting_started on sitting (started)"),
    QStringLiteral("create index sitting_person on sitting (surname, firstname, testid, state)"),
    QStringLiteral("create table sitting_answer (sitting uuid not null references sitting (uuid), "
                   "position integer not null, question integer not null, answer integer, "
                   "typed integer, correct integer not null, at timestamptz not null, "
                   "primary key (sitting, question))"),
    QStringLiteral("create table sitting_action (at timestamptz not null, "
                   "who text collate \"C\" not null, action text collate \"C\" not null, "
                   "sitting uuid, detail text collate \"C\")"),
};

} // namespace

void createSittingTables(const PgConnection &admin, const RoomRoles &roles)
{
    admin.execAll(sittingTablesSql);
    for (const QString &table : { "sitting", "sitting_answer", "sitting_action" })
        admin.exec(QStringLiteral("alter table %1 owner to %2").arg(table, roles.teacher()));
}

Room::Room(const QStringList &pcs)
try : m_previousPassFile(qgetenv("PGPASSFILE")) {
    const PgConnection admin(m_db.connectionString());
    const ServerDataDir made = createServerDataDir(dataDir(), m_db.connectionString());
    if (!made.left.isEmpty())
        throw PgError(QStringLiteral("init left statements: ") + made.left.join(u'\n'));
    m_roles = made.roles;
    createSittingTables(admin, m_roles);
    admin.exec(
        QStringLiteral("alter role %1 password '%2'").arg(m_roles.teacher(), teacherPassword));
    for (const PcRole &pc : createPcRoles(dataDir(), pcs, {}))
        m_pcs.insert(pc.name, pc);
    writePasswordFile();
} catch (const Failure &failure) {
    throw PgError(failure.text());
}

Room::~Room()
{
    qputenv("PGPASSFILE", m_previousPassFile);
}

void Room::writePasswordFile() const
{
    const QString path = m_dir.filePath(QStringLiteral("pgpass"));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        throw PgError(path + QStringLiteral(": ") + file.errorString());
    file.write(QStringLiteral("*:*:*:%1:%2\n").arg(m_roles.teacher(), teacherPassword).toUtf8());
    for (const PcRole &pc : m_pcs)
        file.write(pc.passLine.toUtf8() + '\n');
    file.close();
    // libpq ignores a password file that others may read.
    file.setPermissions(QFile::ReadOwner | QFile::WriteOwner);
    qputenv("PGPASSFILE", path.toLocal8Bit());
}
