# The server's own behaviour under the program's statements, roles and passwords, against
# SQLite on the same rows.
add_unit_test(tst_pgserver tst_pgserver.cpp CORE SERVER LIBS testdbcore)
