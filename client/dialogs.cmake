# Target clientdialogs: the prompt seam and the application object, the
# message dialog, the help viewer with its archive, and the About window.
add_library(clientdialogs STATIC
    ${CMAKE_CURRENT_LIST_DIR}/About.cpp
    ${CMAKE_CURRENT_LIST_DIR}/Application.cpp
    ${CMAKE_CURRENT_LIST_DIR}/Dialog.cpp
    ${CMAKE_CURRENT_LIST_DIR}/Help.cpp
    ${CMAKE_CURRENT_LIST_DIR}/HtmlView.cpp
    ${CMAKE_CURRENT_LIST_DIR}/Prompts.cpp
    ${CMAKE_CURRENT_LIST_DIR}/PubData.cpp
    ${CMAKE_CURRENT_LIST_DIR}/ZipFile.cpp
    ${CMAKE_CURRENT_LIST_DIR}/resources/dialogs.qrc
)
target_include_directories(clientdialogs PUBLIC ${CMAKE_CURRENT_LIST_DIR})
target_link_libraries(clientdialogs PUBLIC Qt6::Widgets platform PkgConfig::LIBZIP)

# HELP.DAT: the help pages and their pictures as a zip archive in the program folder.
set(VA_HELP_DIR ${PROJECT_SOURCE_DIR}/help)
file(GLOB_RECURSE VA_HELP_FILES CONFIGURE_DEPENDS RELATIVE ${VA_HELP_DIR} ${VA_HELP_DIR}/*)
list(SORT VA_HELP_FILES)
list(TRANSFORM VA_HELP_FILES PREPEND ${VA_HELP_DIR}/ OUTPUT_VARIABLE VA_HELP_SOURCES)
add_custom_command(
    OUTPUT ${VA_PROGRAM_DIR}/HELP.DAT
    COMMAND ${CMAKE_COMMAND} -E tar cf ${VA_PROGRAM_DIR}/HELP.DAT --format=zip -- ${VA_HELP_FILES}
    WORKING_DIRECTORY ${VA_HELP_DIR}
    DEPENDS ${VA_HELP_SOURCES}
    COMMENT "Packing the help pages into HELP.DAT"
    VERBATIM)
add_custom_target(helpdat ALL DEPENDS ${VA_PROGRAM_DIR}/HELP.DAT)
add_dependencies(clientdialogs helpdat)
install(FILES ${VA_PROGRAM_DIR}/HELP.DAT DESTINATION .)
