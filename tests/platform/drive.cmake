va_add_gtest(test_drive SOURCES ${CMAKE_CURRENT_LIST_DIR}/DriveATest.cpp LIBS platform)
