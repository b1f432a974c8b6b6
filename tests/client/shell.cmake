# Tests of the shell.
set(VA_SHELL_TESTS ${CMAKE_CURRENT_LIST_DIR}/shell)

va_add_gtest(shell_logic_tests
    SOURCES
        ${VA_SHELL_TESTS}/PasswordRulesTest.cpp
        ${VA_SHELL_TESTS}/ShellStartTest.cpp
    LIBS clientshell platform
)
