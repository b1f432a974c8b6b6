# Tests of the shell.
set(VA_SHELL_TESTS ${CMAKE_CURRENT_LIST_DIR}/shell)

va_add_gtest(shell_logic_tests
    SOURCES
        ${VA_SHELL_TESTS}/ActionStateTest.cpp
        ${VA_SHELL_TESTS}/PasswordRulesTest.cpp
        ${VA_SHELL_TESTS}/ShellStartTest.cpp
        ${VA_SHELL_TESTS}/TaskPageTest.cpp
    LIBS clientshell platform
)

# A Qt Test program per window, run on the offscreen platform.
function(va_add_shell_qtest name)
    add_executable(${name} ${VA_SHELL_TESTS}/${name}.cpp ${ARGN})
    target_link_libraries(${name} PRIVATE clientshell Qt6::Test)
    add_test(NAME ${name} COMMAND ${name})
    set_tests_properties(${name} PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen")
endfunction()

va_add_shell_qtest(ViewsTest)
va_add_shell_qtest(PasswordDialogTest)
va_add_shell_qtest(MainWindowTest)
add_dependencies(MainWindowTest px_med32 dunrsak)
target_compile_definitions(MainWindowTest PRIVATE KIT_PROGRAM_DIR="${VA_PROGRAM_DIR}/")

# The built client as a real program under a virtual X server.
add_test(NAME ClientUnderXvfb
    COMMAND bash ${VA_SHELL_TESTS}/ClientUnderXvfb.sh $<TARGET_FILE:Quenvar> ${VA_PROGRAM_DIR}
            ${CMAKE_CURRENT_BINARY_DIR}/client-screenshot.png)
set_tests_properties(ClientUnderXvfb PROPERTIES SKIP_RETURN_CODE 77 TIMEOUT 120)
