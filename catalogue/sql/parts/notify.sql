    -- A full queue may lose a notification, never an answer: past the room's share of the
    -- queue none is sent, and the console reads afresh while notifications stall.
    if pg_notification_queue_usage() < (select queue_limit from room_notice) then
        perform pg_notify('{channel}', p_uuid::text);
    end if;
