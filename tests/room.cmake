# The teacher's console: the room's table on its own, its statements on both engines, and the
# window over a room of PCs writing their sittings.
add_unit_test(tst_roommodel tst_roommodel.cpp CORE)
add_unit_test(tst_roomstore tst_roomstore.cpp CORE SERVER)
add_unit_test(tst_testroom tst_testroom.cpp SERVER LIBS testroomgui)
target_compile_definitions(tst_testroom PRIVATE TESTROOM_EXE="$<TARGET_FILE:testroom>")
add_dependencies(tst_testroom testroom)
