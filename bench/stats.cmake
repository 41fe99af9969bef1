# The question statistics at scale, on SQLite files and on a PostgreSQL server (README.md).
if(TARGET coresupport)
    qt_add_executable(statsbench statsbench.cpp)
    target_link_libraries(statsbench PRIVATE coresupport)
    target_compile_definitions(statsbench PRIVATE
        PG_CLUSTER_SCRIPT="${PROJECT_SOURCE_DIR}/tests/pg/cluster.sh")
endif()
