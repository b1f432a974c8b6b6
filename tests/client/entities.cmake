# Tests of the entity form and of the entity and certificate actions.
set(VA_ENTITIES_TESTS ${CMAKE_CURRENT_LIST_DIR}/entities)

# The actions run headless through a workspace of the tests' own; the
# certificates are made by the real kit.
va_add_gtest(entities_logic_tests
    SOURCES
        ${VA_ENTITIES_TESTS}/CertificateActionsTest.cpp
        ${VA_ENTITIES_TESTS}/EntityActionsTest.cpp
        ${VA_ENTITIES_TESTS}/RequestFieldsTest.cpp
    LIBS clientshell keymedia platform
)
target_include_directories(entities_logic_tests PRIVATE ${VA_ENTITIES_TESTS})
add_dependencies(entities_logic_tests px_med32 dunrsak)
target_compile_definitions(entities_logic_tests PRIVATE KIT_PROGRAM_DIR="${VA_PROGRAM_DIR}/")
