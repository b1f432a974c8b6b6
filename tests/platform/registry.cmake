va_add_gtest(test_registry SOURCES RegistryTest.cpp LIBS platform)
