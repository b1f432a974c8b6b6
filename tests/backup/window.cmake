# The backup window's steps headless, with the real kit for the
# fingerprints.
va_add_gtest(backup_window_tests
    SOURCES
        ${CMAKE_CURRENT_LIST_DIR}/BackupStepsTest.cpp
    LIBS backupwindow)
target_include_directories(backup_window_tests PRIVATE ${CMAKE_CURRENT_LIST_DIR})
add_dependencies(backup_window_tests px_med32 dunrsak)
target_compile_definitions(backup_window_tests PRIVATE KIT_PROGRAM_DIR="${VA_PROGRAM_DIR}/")
