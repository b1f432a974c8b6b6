va_add_gtest(test_stringtable SOURCES ${CMAKE_CURRENT_LIST_DIR}/StringTableTest.cpp LIBS platform)
