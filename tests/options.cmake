add_unit_test(tst_optionsfile tst_optionsfile.cpp CORE)
add_unit_test(tst_optionsview tst_optionsview.cpp)
