# Kit binding, key medium, digests (library target: keymedia). The kit's
# libraries are never linked: the binding loads them with dlopen.
add_library(keymedia STATIC
    ${CMAKE_CURRENT_LIST_DIR}/Digests.cpp
    ${CMAKE_CURRENT_LIST_DIR}/RSAManager.cpp
    ${CMAKE_CURRENT_LIST_DIR}/RSAMedia.cpp
    ${CMAKE_CURRENT_LIST_DIR}/UserInfoBlock.cpp
)
target_include_directories(keymedia PUBLIC ${CMAKE_CURRENT_LIST_DIR} ${PROJECT_SOURCE_DIR}/kit)
target_link_libraries(keymedia PUBLIC datastore platform PRIVATE OpenSSL::Crypto ${CMAKE_DL_LIBS})
