# Target clientshell and the program Quenvar.
add_library(clientshell STATIC
    ${CMAKE_CURRENT_LIST_DIR}/ActionState.cpp
    ${CMAKE_CURRENT_LIST_DIR}/KeyFilePwd.cpp
    ${CMAKE_CURRENT_LIST_DIR}/ListItem.cpp
    ${CMAKE_CURRENT_LIST_DIR}/PasswordEdit.cpp
    ${CMAKE_CURRENT_LIST_DIR}/TaskPanel.cpp
    ${CMAKE_CURRENT_LIST_DIR}/PasswordRules.cpp
    ${CMAKE_CURRENT_LIST_DIR}/Views.cpp
    ${CMAKE_CURRENT_LIST_DIR}/resources/shell.qrc
)
target_include_directories(clientshell PUBLIC ${CMAKE_CURRENT_LIST_DIR})
target_link_libraries(clientshell PUBLIC clientdialogs datastore secrets platform Qt6::Widgets)
