#include "catalogue/gradingserver.h"

#include "catalogue/schema.h"

namespace grading {

namespace {

// Every function runs as the teacher's role with this search path, whatever the caller set:
// a caller's schema or temporary table can never stand in for one of the tables.
const QString definer
    = QStringLiteral("language plpgsql security definer set search_path = public, pg_temp");

// Which PC runs a sitting, and when it was last resumed: a question's time runs from the
// latest of the begin, the previous answer and the resume.
const QString seatTable = QStringLiteral(
    "create table sitting_seat (sitting uuid primary key, pc text collate \"C\" not null, "
    "resumed timestamptz)");

const QString studentSchemaSql = QStringLiteral("create schema %1");
// The questions without the field that names the right answer.
const QString studentQuestionsSql
    = QStringLiteral("create view %1.vopros as select id, id_t, number, name, pos from "
                     "public.vopros");

// Inlined where a function acts on a sitting: the sitting locked for this call, refused when it
// does not exist or another PC runs it. The teacher's role (and whoever may act as it) may act
// on any sitting. A record, not the table's row type, so that the functions can be made before
// the tables.
const QString lockOwnSitting = QStringLiteral(R"(
    select * into s from sitting where uuid = p_uuid for update;
    if not found then
        raise exception 'no sitting %', p_uuid;
    end if;
    if not pg_has_role(session_user, current_user, 'usage')
            and not exists (select 1 from sitting_seat
                            where sitting = p_uuid and pc = session_user) then
        raise exception 'the sitting % runs on another PC', p_uuid;
    end if;)");
const QString requireRunning = QStringLiteral(R"(
    if s.state <> 'running' then
        raise exception 'the sitting % is % already', p_uuid, s.state;
    end if;)");

const QString beginSql = QStringLiteral(R"(
create function tester_begin(p_uuid uuid, p_surname text, p_firstname text, p_subject text,
    p_topic text, p_testname text, p_testid integer, p_host text, p_questions integer,
    p_plan text, p_question_seconds double precision, p_test_minutes double precision)
returns uuid {definer} as $$
declare
    counted integer;
    s record;
begin
    if p_uuid is null then
        raise exception 'a sitting needs its uuid';
    end if;
    if coalesce(length(p_surname), {name_length} + 1) > {name_length} or coalesce(length(p_firstname), {name_length} + 1) > {name_length} then
        raise exception 'a surname and a first name take at most % characters', {name_length};
    end if;
    select * into s from sitting where uuid = p_uuid;
    if found then
        -- The same begin again, after its reply was lost: the sitting it made.
        if s.surname = p_surname and s.firstname = p_firstname and s.testid = p_testid
                and exists (select 1 from sitting_seat where sitting = p_uuid and pc = session_user) then
            return p_uuid;
        end if;
        raise exception 'the sitting % exists already', p_uuid;
    end if;
    if not exists (select 1 from nazvanie n join tema t on t.id = n.id_t
                   join predmet p on p.id = t.id_p
                   where n.id = p_testid and n.name = p_testname and t.name = p_topic
                   and p.name = p_subject) then
        raise exception 'no test % "%" in the topic "%" of the subject "%"',
            p_testid, p_testname, p_topic, p_subject;
    end if;
    select count(*) into counted from vopros where id_t = p_testid;
    if counted = 0 or p_questions is distinct from counted then
        raise exception 'the test % has % questions, not %', p_testid, counted, p_questions;
    end if;
    if coalesce(length(p_host), 256) > 255 then
        raise exception 'a host name takes at most 255 characters';
    end if;
    if coalesce(length(p_plan), 0) > 1024 + 64 * counted then
        raise exception 'the plan of a test of % questions takes at most % characters',
            counted, 1024 + 64 * counted;
    end if;
    if p_question_seconds not between -1e9 and 1e9 or p_test_minutes not between -1e9 and 1e9 then
        raise exception 'the limits % s and % min are out of range', p_question_seconds, p_test_minutes;
    end if;
    insert into sitting (uuid, surname, firstname, subject, topic, testname, testid, host,
        questions, plan, question_seconds, test_minutes, extra_minutes, started, seen, state)
    values (p_uuid, p_surname, p_firstname, p_subject, p_topic, p_testname, p_testid, p_host,
        counted, p_plan, p_question_seconds, p_test_minutes, 0, now(), now(), 'running');
    insert into sitting_seat (sitting, pc) values (p_uuid, session_user);
    perform pg_notify('{channel}', p_uuid::text);
    return p_uuid;
end $$)");

const QString answerSql = QStringLiteral(R"(
create function tester_answer(p_uuid uuid, p_question integer, p_answer bigint, p_typed integer)
returns boolean {definer} as $$
declare
    s record;
    answered integer;
    last_answer timestamptz;
    resumed_at timestamptz;
    opened timestamptz;
    right_key bigint;
    late boolean;
    verdict boolean;
begin
{lock_own_sitting}{require_running}
    if not exists (select 1 from vopros where id = p_question and id_t = s.testid) then
        raise exception 'the question % is not in the test of the sitting %', p_question, p_uuid;
    end if;
    -- A question is asked once, or as often as its number stands in the test.
    if (select count(*) from sitting_answer where sitting = p_uuid and question = p_question)
            >= (select count(*) from vopros where id_t = s.testid and number =
                    (select number from vopros where id = p_question and id_t = s.testid
                     order by pos limit 1)) then
        raise exception 'the question % of the sitting % is answered already', p_question, p_uuid;
    end if;
    select count(*), max(at) into answered, last_answer from sitting_answer where sitting = p_uuid;
    if answered >= s.questions then
        raise exception 'every question of the sitting % is answered', p_uuid;
    end if;
    if p_answer is not null
            and not exists (select 1 from otvet where id_v = p_question and pos = p_answer) then
        raise exception 'the answer % is not an answer of the question %', p_answer, p_question;
    end if;
    select resumed into resumed_at from sitting_seat where sitting = p_uuid;
    opened := greatest(s.started, last_answer, resumed_at);
    late := (s.question_seconds > 0
                and now() > opened + (s.question_seconds + {grace}) * interval '1 second')
         or (s.test_minutes > 0
                and now() > s.started + (s.test_minutes + s.extra_minutes) * interval '1 minute'
                    + {grace} * interval '1 second');
    -- wright counts the question's answers in their stored order.
    select a.pos into right_key
    from (select pos, row_number() over (order by pos) as place from otvet where id_v = p_question) a
    where a.place = (select wright from vopros where id = p_question and id_t = s.testid
                     order by pos limit 1);
    verdict := coalesce(not late and p_answer = right_key, false);
    insert into sitting_answer (sitting, position, question, answer, typed, correct, at)
    values (p_uuid, answered + 1, p_question, p_answer, p_typed, verdict::integer, now());
    update sitting set seen = now() where uuid = p_uuid;
    perform pg_notify('{channel}', p_uuid::text);
    return verdict;
end $$)");

// The grade as the program computes it: right ÷ questions × 5, the double nearest to
// 5 × right / questions; its text with 15 significant digits (extra_float_digits 0) is the
// program's grade text with a point for the decimal separator.
const QString finishSql = QStringLiteral(R"(
create function tester_finish(p_uuid uuid, p_mark text) returns void {definer}
set extra_float_digits = 0 as $$
declare
    s record;
    answered integer;
    right_answers integer;
    grade double precision;
begin
{lock_own_sitting}{require_running}
    select count(*), coalesce(sum(correct), 0) into answered, right_answers
    from sitting_answer where sitting = p_uuid;
    if answered < s.questions and not (s.test_minutes > 0
            and now() + {grace} * interval '1 second'
                >= s.started + (s.test_minutes + s.extra_minutes) * interval '1 minute') then
        raise exception 'the sitting % has % of % questions answered and time left',
            p_uuid, answered, s.questions;
    end if;
    grade := 5.0::double precision * right_answers / s.questions;
    if p_mark is null or p_mark !~ '^[0-9]{1,2}([.,][0-9]{1,20})?$'
            or replace(p_mark, ',', '.')::double precision <> grade::text::double precision then
        raise exception 'the grade "%" is not the grade % of % right answers of %',
            p_mark, grade, right_answers, s.questions;
    end if;
    insert into res (sirname, name, mark, predmet, tema, nazvanie, datetest, token)
    values (s.surname, s.firstname, p_mark, s.subject, s.topic, s.testname, current_date, p_uuid);
    update sitting set state = 'finished', finished = now(), seen = now(), grade = p_mark,
        in_res = 1
    where uuid = p_uuid;
    perform pg_notify('{channel}', p_uuid::text);
end $$)");

const QString abandonSql = QStringLiteral(R"(
create function tester_abandon(p_uuid uuid) returns boolean {definer} as $$
declare
    s record;
begin
{lock_own_sitting}
    if s.state <> 'running' then
        return false;
    end if;
    update sitting set state = 'abandoned', finished = now(), seen = now() where uuid = p_uuid;
    perform pg_notify('{channel}', p_uuid::text);
    return true;
end $$)");

const QString heartbeatSql = QStringLiteral(R"(
create function tester_heartbeat(p_uuid uuid) returns integer {definer} as $$
declare
    s record;
begin
{lock_own_sitting}
    if s.state = 'running' then
        update sitting set seen = now() where uuid = p_uuid;
    end if;
    return s.extra_minutes;
end $$)");

// The sitting is seen at once, so that a second copy does not resume it too; its seat moves
// to the PC that resumes it.
const QString interruptedSql = QStringLiteral(R"(
create function tester_interrupted(p_surname text, p_firstname text, p_testid integer)
returns table (uuid uuid, plan text, started timestamptz, extra_minutes integer,
    question_seconds double precision, test_minutes double precision, questions integer)
{definer} as $$
#variable_conflict use_column
declare
    found_uuid uuid;
begin
    select s.uuid into found_uuid from sitting s
    where s.surname = p_surname and s.firstname = p_firstname and s.testid = p_testid
      and s.state = 'running' and s.seen < now() - interval '30 seconds'
    order by s.started desc limit 1 for update;
    if not found then
        return;
    end if;
    insert into sitting_seat (sitting, pc, resumed) values (found_uuid, session_user, now())
    on conflict (sitting) do update set pc = excluded.pc, resumed = excluded.resumed;
    update sitting set seen = now() where sitting.uuid = found_uuid;
    return query select s.uuid, s.plan, s.started, s.extra_minutes, s.question_seconds,
        s.test_minutes, s.questions from sitting s where s.uuid = found_uuid;
end $$)");

const QString answersSql = QStringLiteral(R"(
create function tester_answers(p_uuid uuid)
returns table (place integer, question integer, answer bigint, typed integer, correct integer)
{definer} as $$
#variable_conflict use_column
declare
    s record;
begin
{lock_own_sitting}
    return query select a.position, a.question, a.answer::bigint, a.typed, a.correct
        from sitting_answer a where a.sitting = p_uuid order by a.position;
end $$)");

const QString stateSql = QStringLiteral(R"(
create function tester_state(p_uuid uuid) returns text {definer} as $$
declare
    s record;
begin
    if not exists (select 1 from sitting where uuid = p_uuid) then
        return null;
    end if;
{lock_own_sitting}
    return s.state;
end $$)");

struct Function
{
    QString signature; // name(types), as ALTER FUNCTION and GRANT name it
    QString sql;
};

const QList<Function> &functions()
{
    static const QList<Function> all = {
        { QStringLiteral("tester_begin(uuid, text, text, text, text, text, integer, text, "
                         "integer, text, double precision, double precision)"),
            beginSql },
        { QStringLiteral("tester_answer(uuid, integer, bigint, integer)"), answerSql },
        { QStringLiteral("tester_finish(uuid, text)"), finishSql },
        { QStringLiteral("tester_abandon(uuid)"), abandonSql },
        { QStringLiteral("tester_heartbeat(uuid)"), heartbeatSql },
        { QStringLiteral("tester_interrupted(text, text, integer)"), interruptedSql },
        { QStringLiteral("tester_answers(uuid)"), answersSql },
        { QStringLiteral("tester_state(uuid)"), stateSql },
    };
    return all;
}

QString functionSql(const Function &function)
{
    QString sql = function.sql;
    // Only the constants of this file go into the statements: no caller's text.
    return sql.replace(QStringLiteral("{lock_own_sitting}"), lockOwnSitting)
        .replace(QStringLiteral("{require_running}"), requireRunning)
        .replace(QStringLiteral("{definer}"), definer)
        .replace(QStringLiteral("{name_length}"), QString::number(schema::maxNameLength))
        .replace(QStringLiteral("{channel}"), QString::fromLatin1(notifyChannel))
        .replace(QStringLiteral("{grace}"), QString::number(graceSeconds));
}

} // namespace

QStringList createSql()
{
    const QString views = QString::fromLatin1(studentSchema);
    QStringList sql = { seatTable, studentSchemaSql.arg(views), studentQuestionsSql.arg(views) };
    for (const Function &function : functions()) {
        sql << functionSql(function);
        // A new function may be called by anyone until this.
        sql << QStringLiteral("revoke all on function %1 from public").arg(function.signature);
    }
    return sql;
}

QStringList ownedObjects()
{
    const QString views = QString::fromLatin1(studentSchema);
    QStringList objects = { QStringLiteral("table sitting_seat"), QStringLiteral("schema ") + views,
        QStringLiteral("view %1.vopros").arg(views) };
    for (const Function &function : functions())
        objects << QStringLiteral("function ") + function.signature;
    return objects;
}

QStringList studentRightsSql(const QString &studentRole)
{
    const QString views = QString::fromLatin1(studentSchema);
    QStringList sql = {
        QStringLiteral("grant usage on schema %1 to %2").arg(views, studentRole),
        QStringLiteral("grant select on %1.vopros to %2").arg(views, studentRole),
        // The results and their count, which the results view reads.
        QStringLiteral("grant select on predmet, tema, nazvanie, otvet, res, %1 to %2")
            .arg(QString::fromLatin1(schema::serverResultCount), studentRole),
    };
    for (const Function &function : functions())
        sql << QStringLiteral("grant execute on function %1 to %2")
                   .arg(function.signature, studentRole);
    return sql;
}

} // namespace grading
