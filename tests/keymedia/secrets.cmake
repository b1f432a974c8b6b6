# Tests of locked memory and wiping.
va_add_gtest(test_secrets SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/LockedBufferTest.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/WipeTest.cpp LIBS secrets)
