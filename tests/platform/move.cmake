va_add_gtest(test_move SOURCES ${CMAKE_CURRENT_LIST_DIR}/NoReplaceMoveTest.cpp LIBS platform)
