# The backup window "Cópia de Segurança" and its steps.
add_library(backupwindow STATIC
    ${CMAKE_CURRENT_LIST_DIR}/BackupSteps.cpp
    ${CMAKE_CURRENT_LIST_DIR}/FrmBackup.cpp
)
target_include_directories(backupwindow PUBLIC ${CMAKE_CURRENT_LIST_DIR})
target_link_libraries(backupwindow PUBLIC backuparchive clientdialogs keymedia datastore platform Qt6::Widgets)

# The folder in which the backup window's file dialogs start.
file(MAKE_DIRECTORY "${VA_PROGRAM_DIR}/Backup")
install(DIRECTORY DESTINATION Backup)
