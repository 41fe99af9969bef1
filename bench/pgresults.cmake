# A stored result and its reopening, SQLite files against a PostgreSQL server (README.md).
if(TARGET pgsupport)
    qt_add_executable(pgresults pgresults.cpp)
    target_link_libraries(pgresults PRIVATE testdbcore pgsupport)
    target_compile_definitions(pgresults PRIVATE
        PG_CLUSTER_SCRIPT="${PROJECT_SOURCE_DIR}/tests/pg/cluster.sh")
endif()
