-- The room's rights besides its tables' and functions' owner: what the student's role may
-- read, and who reaches the database at all. {teacher}, {student} and {database} stand for
-- the room's two roles and its database, quoted by the server.
alter table sitting_seat owner to {teacher};
alter function tester_sitting_notify() owner to {teacher};
alter table room_version owner to {teacher};
alter table room_option owner to {teacher};
alter table sitting_attempt owner to {teacher};
alter table sitting_exam owner to {teacher};
alter table room_notice owner to {teacher};
alter sequence room_idle_sweep owner to {teacher};
alter sequence room_notice_clock owner to {teacher};
alter function room_notify(text, boolean) owner to {teacher};
-- The room's triggers and functions notify through it; no one else.
revoke execute on function room_notify(text, boolean) from public;
alter schema student_view owner to {teacher};
alter view student_view.vopros owner to {teacher};
grant usage on schema student_view to {student};
grant select on student_view.vopros to {student};
-- The room's options, which the program on a PC shows and runs.
grant select on room_option to {student};
-- The results and their count, which the results view reads.
grant select on predmet, tema, nazvanie, otvet, res, res_count to {student};
-- Large objects are no PC's business: no role makes one in the room's database.
revoke execute on function lo_creat(integer), lo_create(oid), lo_from_bytea(oid, bytea)
    from public;
-- The teacher's role may end the sessions of the PCs' roles, which a PC left idle inside a
-- transaction; each PC's role ends its own such sessions too, while its settings say so.
do $$
declare
    pc text;
begin
    for pc in select r.rolname from pg_auth_members m join pg_roles r on r.oid = m.member
              where m.roleid = '{student}'::regrole and r.rolcanlogin loop
        if not pg_has_role('{teacher}', pc, 'member') then
            execute format('grant %I to {teacher}', pc);
        end if;
        execute format('alter role %I set idle_in_transaction_session_timeout = %L', pc,
            '{idle_seconds}s');
    end loop;
end $$;
-- Only the room's own roles reach its database, and none makes a table there.
revoke connect, temporary on database {database} from public;
grant connect on database {database} to {teacher}, {student};
