# The backup archive component and its format.
set(VA_BACKUP_ARCHIVE_SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/ArchiveFormat.cpp
    ${CMAKE_CURRENT_LIST_DIR}/ArchiveStreams.cpp
    ${CMAKE_CURRENT_LIST_DIR}/BackupFile.cpp
    ${CMAKE_CURRENT_LIST_DIR}/BackupFileOps.cpp
    ${CMAKE_CURRENT_LIST_DIR}/RestoreStaging.cpp
    ${CMAKE_CURRENT_LIST_DIR}/VolumeChain.cpp
    CACHE INTERNAL "Sources of the backup archive component")
add_library(backuparchive STATIC ${VA_BACKUP_ARCHIVE_SOURCES})
target_include_directories(backuparchive PUBLIC ${CMAKE_CURRENT_LIST_DIR})
target_link_libraries(backuparchive PUBLIC platform secrets ZLIB::ZLIB)
