# Result rows that res refused, kept in the user's spool file and stored later.

add_library(spoolsupport STATIC support/spoolfile.cpp support/spoolfile.h)
target_link_libraries(spoolsupport PUBLIC Qt6::Sql)
target_include_directories(spoolsupport PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})

add_unit_test(tst_spool tst_spool.cpp LIBS spoolsupport)
