# Benchmarks and trials run by hand (see README.md); they drive the program through the copy
# support of the tests, so they exist when the tests are built.
if(TARGET copysupport)
    qt_add_executable(benchmark benchmark.cpp)
    target_link_libraries(benchmark PRIVATE copysupport)

    qt_add_executable(killtrials killtrials.cpp)
    target_link_libraries(killtrials PRIVATE copysupport)
    target_compile_definitions(killtrials PRIVATE COPYDRIVER_EXE="$<TARGET_FILE:copydriver>")
    add_dependencies(killtrials copydriver)
endif()

# Saves beside a second process that removes leftovers of killed saves (see README.md).
qt_add_executable(leftovertrial leftovertrial.cpp)
target_link_libraries(leftovertrial PRIVATE testercore)
