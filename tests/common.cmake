# What every folder of the core may use.
add_unit_test(tst_intparse tst_intparse.cpp CORE)
add_unit_test(tst_beside tst_beside.cpp CORE)
