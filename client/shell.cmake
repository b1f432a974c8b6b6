# Target clientshell and the program Quenvar.
add_library(clientshell STATIC
    ${CMAKE_CURRENT_LIST_DIR}/PasswordRules.cpp
)
target_include_directories(clientshell PUBLIC ${CMAKE_CURRENT_LIST_DIR})
target_link_libraries(clientshell PUBLIC platform)
