# The first-run script: run as a user without root, it never reaches apt, so no network.
add_unit_test(tst_installdeps tst_installdeps.cpp CORE)
target_compile_definitions(tst_installdeps PRIVATE
    INSTALL_DEPS_SCRIPT="${PROJECT_SOURCE_DIR}/scripts/install-deps")
