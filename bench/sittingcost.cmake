# The cost of keeping a sitting at the next question, on files and on a server (README.md).
if(TARGET coresupport)
    qt_add_executable(sittingcost sittingcost.cpp)
    target_link_libraries(sittingcost PRIVATE coresupport)
    target_compile_definitions(sittingcost PRIVATE
        PG_CLUSTER_SCRIPT="${PROJECT_SOURCE_DIR}/tests/pg/cluster.sh")
endif()
