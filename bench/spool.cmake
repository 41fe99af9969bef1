# Kill trials of the kept result rows (see README.md).
if(TARGET spoolsupport)
    qt_add_executable(spoolkills spoolkills.cpp)
    target_link_libraries(spoolkills PRIVATE spoolsupport)
endif()
