add_unit_test(tst_engine tst_engine.cpp CORE SERVER LIBS rowwriter)
# What each engine does its own way: its times, its keyed results.
add_unit_test(tst_dialect tst_dialect.cpp CORE SERVER)
add_unit_test(tst_startup tst_startup.cpp SERVER)
add_unit_test(tst_autolabel tst_autolabel.cpp)
add_unit_test(tst_navigation tst_navigation.cpp)
add_unit_test(tst_selection tst_selection.cpp)
add_unit_test(tst_session tst_session.cpp CORE SERVER)
add_unit_test(tst_damagedfiles tst_damagedfiles.cpp tst_testdb_run.h CORE)

# The border hints exist only on a real X server: Xvfb, read back with xprop. Without one
# the test fails and says so.
add_unit_test(tst_windowhints tst_windowhints.cpp LAUNCHER xvfb-run -a)
set_tests_properties(tst_windowhints PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=xcb;LC_ALL=C.UTF-8")
add_unit_test(tst_serveradvice tst_serveradvice.cpp CORE)
add_unit_test(tst_failuretext tst_failuretext.cpp CORE)
