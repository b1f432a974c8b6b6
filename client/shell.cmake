# Target clientshell and the program Quenvar.
add_library(clientshell STATIC
    ${CMAKE_CURRENT_LIST_DIR}/ActionState.cpp
    ${CMAKE_CURRENT_LIST_DIR}/KeyFilePwd.cpp
    ${CMAKE_CURRENT_LIST_DIR}/ListItem.cpp
    ${CMAKE_CURRENT_LIST_DIR}/MainCli.cpp
    ${CMAKE_CURRENT_LIST_DIR}/MainRoutine.cpp
    ${CMAKE_CURRENT_LIST_DIR}/PasswordEdit.cpp
    ${CMAKE_CURRENT_LIST_DIR}/TaskPanel.cpp
    ${CMAKE_CURRENT_LIST_DIR}/PasswordRules.cpp
    ${CMAKE_CURRENT_LIST_DIR}/PendingActions.cpp
    ${CMAKE_CURRENT_LIST_DIR}/Views.cpp
    ${CMAKE_CURRENT_LIST_DIR}/resources/shell.qrc
)
target_include_directories(clientshell PUBLIC ${CMAKE_CURRENT_LIST_DIR})
target_link_libraries(clientshell PUBLIC clientdialogs keymedia datastore secrets platform Qt6::Widgets)

add_executable(Quenvar ${CMAKE_CURRENT_LIST_DIR}/Quenvar.cpp)
target_link_libraries(Quenvar PRIVATE clientshell)
va_program_file(Quenvar)
