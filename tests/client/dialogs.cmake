# Tests of the dialogs: Qt tests on the offscreen platform.
function(va_dialogs_qtest name)
    cmake_parse_arguments(ARG "" "" "SOURCES" ${ARGN})
    add_executable(${name} ${ARG_SOURCES})
    target_link_libraries(${name} PRIVATE clientdialogs Qt6::Test)
    add_test(NAME ${name} COMMAND ${name})
    set_tests_properties(${name} PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen" TIMEOUT 120)
endfunction()

set(VA_DIALOGS_TESTS ${CMAKE_CURRENT_LIST_DIR}/dialogs)
va_dialogs_qtest(test_dialogs_prompts SOURCES ${VA_DIALOGS_TESTS}/PromptsTest.cpp)
va_dialogs_qtest(test_dialogs_message SOURCES ${VA_DIALOGS_TESTS}/DialogTest.cpp)
va_dialogs_qtest(test_dialogs_help SOURCES ${VA_DIALOGS_TESTS}/HelpTest.cpp)
target_compile_definitions(test_dialogs_help PRIVATE VA_HELP_DAT="${VA_PROGRAM_DIR}/HELP.DAT")
add_dependencies(test_dialogs_help helpdat)

get_property(VA_FILE_VERSION GLOBAL PROPERTY VA_FILE_VERSION)
va_add_gtest(test_dialogs_fileversion SOURCES ${VA_DIALOGS_TESTS}/FileVersionTest.cpp LIBS platform)
target_compile_definitions(test_dialogs_fileversion PRIVATE VA_EXPECTED_VERSION="${VA_FILE_VERSION}")
