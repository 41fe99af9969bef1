# About window, maker window, their pictures, and the two menu items that open them.

add_unit_test(tst_aboutwindows tst_aboutwindows.cpp)
target_compile_definitions(tst_aboutwindows PRIVATE
    EXPECTED_AD_URL="${TESTER_AD_URL}")

add_unit_test(tst_aboutmenu tst_aboutmenu.cpp)
target_compile_definitions(tst_aboutmenu PRIVATE
    EXPECTED_HOME_URL="${TESTER_HOME_URL}"
    EXPECTED_AD_URL="${TESTER_AD_URL}")
