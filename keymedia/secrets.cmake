# Locked memory for passwords, the wiping of temporary key files and the
# guard that keeps an action's temporary key file from being left behind.
add_library(secrets STATIC
    ${CMAKE_CURRENT_SOURCE_DIR}/LockedBuffer.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/TemporaryKeyFile.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/Wipe.cpp
)
target_include_directories(secrets PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})
target_link_libraries(secrets PUBLIC platform OpenSSL::Crypto)
