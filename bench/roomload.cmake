# A room of copies on one data directory, SQLite files against a server (README.md).
if(TARGET copysupport)
    qt_add_executable(roomload roomload.cpp)
    target_link_libraries(roomload PRIVATE copysupport)
    target_compile_definitions(roomload PRIVATE
        COPYDRIVER_EXE="$<TARGET_FILE:copydriver>"
        PG_CLUSTER_SCRIPT="${PROJECT_SOURCE_DIR}/tests/pg/cluster.sh")
    add_dependencies(roomload copydriver)
endif()
