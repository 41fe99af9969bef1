add_unit_test(tst_intparse tst_intparse.cpp)
add_unit_test(tst_optionsfile tst_optionsfile.cpp)
add_unit_test(tst_optionsview tst_optionsview.cpp)
