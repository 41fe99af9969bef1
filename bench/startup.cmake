# The start-up yardstick and the timer that compares programs' start-ups (bench/startup.sh).
qt_add_executable(minimalwindow minimalwindow.cpp)
target_link_libraries(minimalwindow PRIVATE Qt6::Widgets)

find_package(PkgConfig)
if(PkgConfig_FOUND)
    pkg_check_modules(XCB IMPORTED_TARGET xcb)
endif()
if(XCB_FOUND)
    add_executable(startuptime startuptime.cpp)
    target_link_libraries(startuptime PRIVATE PkgConfig::XCB)
endif()
