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

# The form, the in-place naming and the whole road in the main window, as Qt
# tests on the offscreen platform.
add_executable(EntityWindowTest ${VA_ENTITIES_TESTS}/EntityWindowTest.cpp)
target_include_directories(EntityWindowTest PRIVATE ${VA_ENTITIES_TESTS})
target_link_libraries(EntityWindowTest PRIVATE clientshell keymedia Qt6::Test)
add_dependencies(EntityWindowTest px_med32 dunrsak)
target_compile_definitions(EntityWindowTest PRIVATE KIT_PROGRAM_DIR="${VA_PROGRAM_DIR}/")
add_test(NAME EntityWindowTest COMMAND EntityWindowTest)
set_tests_properties(EntityWindowTest PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen" TIMEOUT 120)
