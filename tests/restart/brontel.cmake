# The restart window on the offscreen platform; the whole course takes
# about five seconds.
add_executable(RestartWindowTest ${CMAKE_CURRENT_LIST_DIR}/RestartWindowTest.cpp)
target_link_libraries(RestartWindowTest PRIVATE restartwindow Qt6::Test)
add_test(NAME RestartWindowTest COMMAND RestartWindowTest)
set_tests_properties(RestartWindowTest PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen" TIMEOUT 60)

# The built program, copied beside a stand-in client. The toolkit's own
# leaks in the system libraries are no leaks of the program's.
add_executable(brontel_process_tests ${CMAKE_CURRENT_LIST_DIR}/BrontelProcessTest.cpp)
target_link_libraries(brontel_process_tests PRIVATE platform GTest::gtest GTest::gtest_main)
target_compile_definitions(brontel_process_tests PRIVATE BRONTEL_PROGRAM="$<TARGET_FILE:Brontel>")
add_dependencies(brontel_process_tests Brontel)
gtest_discover_tests(brontel_process_tests DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60
    PROPERTIES ENVIRONMENT
        "QT_QPA_PLATFORM=offscreen;LSAN_OPTIONS=suppressions=${CMAKE_CURRENT_LIST_DIR}/Brontel.lsan"
        TIMEOUT 60)
