# Locked memory for passwords and the wiping of temporary key files.
add_library(secrets STATIC
    ${CMAKE_CURRENT_SOURCE_DIR}/LockedBuffer.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/Wipe.cpp
)
target_include_directories(secrets PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})
target_link_libraries(secrets PUBLIC platform OpenSSL::Crypto)
