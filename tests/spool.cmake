# Result rows that res refused, kept in the user's spool file and stored later.

add_library(spoolsupport STATIC support/programrun.cpp support/programrun.h)
target_link_libraries(spoolsupport PUBLIC testsupport)
target_include_directories(spoolsupport PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})

# The spool file alone: damaged, locked, or out of reach.
add_unit_test(tst_resultspool tst_resultspool.cpp CORE)

add_unit_test(tst_spool tst_spool.cpp LIBS spoolsupport)

add_unit_test(tst_spoolcopies tst_spoolcopies.cpp LIBS spoolsupport)
target_compile_definitions(tst_spoolcopies PRIVATE COPYDRIVER_EXE="$<TARGET_FILE:copydriver>")
add_dependencies(tst_spoolcopies copydriver)

add_unit_test(tst_serverspool tst_serverspool.cpp SERVER LIBS spoolsupport)
