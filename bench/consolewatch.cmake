# The teacher's console watching a room of 600 seats, on files and on a server (README.md).
if(TARGET coresupport)
    qt_add_executable(consolewatch consolewatch.cpp)
    target_link_libraries(consolewatch PRIVATE testroomgui coresupport Qt6::Test)
    target_compile_definitions(consolewatch PRIVATE
        PG_CLUSTER_SCRIPT="${PROJECT_SOURCE_DIR}/tests/pg/cluster.sh")
endif()
