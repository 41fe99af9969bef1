# A whole school answering on one server: the server's functions against direct inserts.
if(TARGET roomsupport)
    qt_add_executable(schoolload schoolload.cpp)
    target_link_libraries(schoolload PRIVATE roomsupport testercore)
    target_compile_definitions(schoolload PRIVATE
        PG_CLUSTER_SCRIPT="${PROJECT_SOURCE_DIR}/tests/pg/cluster.sh")
endif()
