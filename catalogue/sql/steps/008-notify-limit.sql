-- How full the server's queue of notifications may be before the room stops notifying. The
-- queue is the whole server's, every database shares it, and a listener that never reads (in
-- any database) keeps it from emptying; a notification that no longer fits fails the commit
-- that sends it. Past this share the room's functions and triggers send none, so that an
-- answer never waits on the queue: at most half of it, which leaves half of the queue for
-- whatever else notifies between the look and the commit. An administrator may set less,
-- where other programs of the server rely on the queue too.
create table room_notice (one boolean primary key default true check (one),
    queue_limit double precision not null default 0.5
        check (queue_limit > 0 and queue_limit <= 0.5));
insert into room_notice default values;
create or replace function tester_sitting_notify() returns trigger language plpgsql as $$
begin
    if pg_notification_queue_usage() < (select queue_limit from public.room_notice) then
        perform pg_notify('tester_sitting', to_jsonb(new) ->> tg_argv[0]);
    end if;
    return null;
end $$;
