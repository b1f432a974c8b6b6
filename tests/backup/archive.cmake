# The archive component: its bytes, volumes, refusals, hostile archives and
# interrupted restores.
va_add_gtest(backup_archive_tests
    SOURCES
        ${CMAKE_CURRENT_LIST_DIR}/ArchiveFormatTest.cpp
        ${CMAKE_CURRENT_LIST_DIR}/BackupRunTest.cpp
        ${CMAKE_CURRENT_LIST_DIR}/HostileArchiveTest.cpp
        ${CMAKE_CURRENT_LIST_DIR}/InterruptedRestoreTest.cpp
        ${CMAKE_CURRENT_LIST_DIR}/RestoreTest.cpp
        ${CMAKE_CURRENT_LIST_DIR}/VolumesTest.cpp
    LIBS backuparchive)
target_include_directories(backup_archive_tests PRIVATE ${CMAKE_CURRENT_LIST_DIR})
