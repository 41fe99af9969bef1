# Each test kept answer by answer in the sitting tables, on both engines.
add_unit_test(tst_sittingstore tst_sittingstore.cpp CORE SERVER)
