qt_add_executable(emptywindow emptywindow.cpp)
target_link_libraries(emptywindow PRIVATE Qt6::Widgets)
