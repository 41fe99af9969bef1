    -- A full queue may lose a notification, never an answer; a PC's calls notify at most
    -- every quarter of a second, and the console reads whatever came between.
    perform room_notify(p_uuid::text, true);
