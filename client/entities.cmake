# The entity form, the entity registration actions and the certificate
# actions, which the main window of clientshell runs.
if(TARGET clientshell)
    target_sources(clientshell PRIVATE
        ${CMAKE_CURRENT_LIST_DIR}/CertificateActions.cpp
        ${CMAKE_CURRENT_LIST_DIR}/EntityActions.cpp
        ${CMAKE_CURRENT_LIST_DIR}/MainEntityHandlers.cpp
        ${CMAKE_CURRENT_LIST_DIR}/PasswordPrompt.cpp
        ${CMAKE_CURRENT_LIST_DIR}/RequestFields.cpp
        ${CMAKE_CURRENT_LIST_DIR}/RequestForm.cpp
    )
    target_link_libraries(clientshell PUBLIC keymedia)
    # The main window's own handlers of these actions give way to the ones here.
    target_compile_definitions(clientshell PRIVATE CLIENT_HAS_ENTITY_ACTIONS CLIENT_HAS_CERTIFICATE_ACTIONS)
endif()
