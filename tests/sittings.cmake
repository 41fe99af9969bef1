# Each test kept answer by answer in the sitting tables, on both engines.
add_unit_test(tst_sittingstore tst_sittingstore.cpp CORE SERVER)
# testdb upgrade, check and recover with the sitting tables, on both engines.
add_unit_test(tst_testdb_sittings tst_testdb_sittings.cpp tst_testdb_run.h CORE SERVER)
# The spool keeps a sitting's finish with its result; each is stored once.
add_unit_test(tst_sittingspool tst_sittingspool.cpp CORE SERVER)
# The lock files of sittings, left and removed by real copies of the program.
add_unit_test(tst_sittinglocks tst_sittinglocks.cpp LIBS copysupport)
target_compile_definitions(tst_sittinglocks PRIVATE COPYDRIVER_EXE="$<TARGET_FILE:copydriver>")
add_dependencies(tst_sittinglocks copydriver)
# sitting.db's journal as the program opens it, and a finish whose two commits a stop parted.
add_unit_test(tst_sittingfile tst_sittingfile.cpp CORE)
