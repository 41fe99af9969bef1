# Tests on a real PostgreSQL server: a throwaway cluster under the build tree, started before
# them and stopped and removed after them, whatever their outcome.
set(pg_cluster_dir ${CMAKE_BINARY_DIR}/pgcluster)
set(pg_cluster_script ${CMAKE_CURRENT_SOURCE_DIR}/pg/cluster.sh)

add_test(NAME pg_cluster_start COMMAND ${pg_cluster_script} start ${pg_cluster_dir})
add_test(NAME pg_cluster_stop COMMAND ${pg_cluster_script} stop ${pg_cluster_dir})
set_tests_properties(pg_cluster_start PROPERTIES FIXTURES_SETUP pgcluster)
set_tests_properties(pg_cluster_stop PROPERTIES FIXTURES_CLEANUP pgcluster)

# Connections and fresh databases on that cluster; Qt Sql and Qt Test only.
add_library(pgsupport STATIC support/pgcluster.cpp support/pgcluster.h)
target_link_libraries(pgsupport PUBLIC Qt6::Sql Qt6::Test)
target_include_directories(pgsupport PUBLIC ${CMAKE_CURRENT_SOURCE_DIR} ${PROJECT_SOURCE_DIR})

# The SQLite side of each comparison is made by the data tool's own table definitions.
qt_add_executable(tst_pgserver tst_pgserver.cpp)
target_link_libraries(tst_pgserver PRIVATE pgsupport testdbcore)
add_test(NAME tst_pgserver COMMAND tst_pgserver)
set_tests_properties(tst_pgserver PROPERTIES
    FIXTURES_REQUIRED pgcluster
    ENVIRONMENT "QT_QPA_PLATFORM=offscreen;LC_ALL=C.UTF-8;TESTER_PG_SOCKET_DIR=${pg_cluster_dir}")
