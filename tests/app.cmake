add_unit_test(tst_engine tst_engine.cpp CORE)
add_unit_test(tst_startup tst_startup.cpp)
add_unit_test(tst_navigation tst_navigation.cpp)
add_unit_test(tst_selection tst_selection.cpp)
