# The cost of keeping a sitting at the next question, on files and on a server, and kill
# trials of the sitting store (README.md).
if(TARGET coresupport)
    qt_add_executable(sittingcost sittingcost.cpp)
    target_link_libraries(sittingcost PRIVATE coresupport)

    qt_add_executable(sittingkills sittingkills.cpp)
    target_link_libraries(sittingkills PRIVATE coresupport)
endif()
