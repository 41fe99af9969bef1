-- A notification takes a lock of the whole server at its commit, held until that commit is on
-- disk, so notifying commits go one at a time: a notification at every call of a busy school
-- held the calls up behind each other. The calls of the PCs notify at most every quarter of a
-- second, however many come: each stamps its sitting seen, and the console, told that
-- something changed, reads every sitting seen since its last look, looks once more a moment
-- later for what came meanwhile, and looks too whenever this clock moved without a word (the
-- notification lost, or held up in a transaction that a PC keeps open). The clock is when the
-- PCs last had something to tell, in milliseconds since the epoch, moved even while the queue
-- is past the room's share; a sequence, which no transaction holds. A write of the teacher's
-- or an administrator's own, which may stamp nothing, is told each time.
create sequence room_notice_clock minvalue 0 start 0;
create function room_notify(payload text, coalesced boolean) returns void language plpgsql
set search_path = public, pg_temp as $$
declare
    ms bigint := (extract(epoch from clock_timestamp()) * 1000)::bigint;
begin
    if coalesced then
        if ms < (select last_value from room_notice_clock) + 250 then
            return;
        end if;
        perform setval('room_notice_clock', ms);
    end if;
    if pg_notification_queue_usage() < (select queue_limit from room_notice) then
        perform pg_notify('tester_sitting', payload);
    end if;
end $$;
-- Inside a room's function a PC's call runs as the teacher's role.
create or replace function tester_sitting_notify() returns trigger language plpgsql as $$
begin
    perform public.room_notify(to_jsonb(new) ->> tg_argv[0], current_user <> session_user);
    return null;
end $$;
