# The backup window's steps headless, with the real kit for the
# fingerprints.
va_add_gtest(backup_window_tests
    SOURCES
        ${CMAKE_CURRENT_LIST_DIR}/BackupStepsTest.cpp
    LIBS backupwindow)
target_include_directories(backup_window_tests PRIVATE ${CMAKE_CURRENT_LIST_DIR})
add_dependencies(backup_window_tests px_med32 dunrsak)
target_compile_definitions(backup_window_tests PRIVATE KIT_PROGRAM_DIR="${VA_PROGRAM_DIR}/")

# The window itself on the offscreen platform.
add_executable(BackupWindowTest ${CMAKE_CURRENT_LIST_DIR}/BackupWindowTest.cpp)
target_link_libraries(BackupWindowTest PRIVATE backupwindow Qt6::Test)
add_test(NAME BackupWindowTest COMMAND BackupWindowTest)
set_tests_properties(BackupWindowTest PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen" TIMEOUT 60)

# The whole road with the built client and Brontel under a virtual X server:
# back up, restore another state, the restart.
add_test(NAME BackupRoadUnderXvfb
    COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/BackupRoadUnderXvfb.sh $<TARGET_FILE:Quenvar> $<TARGET_FILE:Brontel>
            ${VA_PROGRAM_DIR})
set_tests_properties(BackupRoadUnderXvfb PROPERTIES SKIP_RETURN_CODE 77 TIMEOUT 300)
