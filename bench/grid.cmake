# The results grid read through the accessibility layer, 10 against 1,000,000 rows (see
# README.md). Qt's private Gui headers switch that layer on as a screen reader would.
if(TARGET copysupport)
    qt_add_executable(gridbench gridbench.cpp)
    target_link_libraries(gridbench PRIVATE copysupport Qt6::GuiPrivate Qt6::Test)
endif()
