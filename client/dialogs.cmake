# Target clientdialogs: the prompt seam and the application object, the
# message dialog, the help viewer with its archive, and the About window.
add_library(clientdialogs STATIC
    ${CMAKE_CURRENT_LIST_DIR}/Application.cpp
    ${CMAKE_CURRENT_LIST_DIR}/Dialog.cpp
    ${CMAKE_CURRENT_LIST_DIR}/Prompts.cpp
    ${CMAKE_CURRENT_LIST_DIR}/resources/dialogs.qrc
)
target_include_directories(clientdialogs PUBLIC ${CMAKE_CURRENT_LIST_DIR})
target_link_libraries(clientdialogs PUBLIC Qt6::Widgets platform PkgConfig::LIBZIP)
