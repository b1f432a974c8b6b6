# The version that every program linking the file-version unit carries in its
# file: the project's version in four parts.
set(VA_FILE_VERSION_PARTS ${PROJECT_VERSION_MAJOR} ${PROJECT_VERSION_MINOR} ${PROJECT_VERSION_PATCH} ${PROJECT_VERSION_TWEAK})
set(VA_FILE_VERSION "")
foreach(part IN LISTS VA_FILE_VERSION_PARTS)
    if(part STREQUAL "")
        set(part 0)
    endif()
    list(APPEND VA_FILE_VERSION ${part})
endforeach()
list(SUBLIST VA_FILE_VERSION 0 4 VA_FILE_VERSION)
list(LENGTH VA_FILE_VERSION VA_FILE_VERSION_COUNT)
while(VA_FILE_VERSION_COUNT LESS 4)
    list(APPEND VA_FILE_VERSION 0)
    math(EXPR VA_FILE_VERSION_COUNT "${VA_FILE_VERSION_COUNT} + 1")
endwhile()
list(JOIN VA_FILE_VERSION "." VA_FILE_VERSION)
set_property(GLOBAL PROPERTY VA_FILE_VERSION ${VA_FILE_VERSION})

file(CONFIGURE OUTPUT ${CMAKE_CURRENT_BINARY_DIR}/generated/FileVersionNumber.h
     CONTENT "#pragma once\n#define VA_FILE_VERSION \"@VA_FILE_VERSION@\"\n" @ONLY)
target_sources(platform PRIVATE ${CMAKE_CURRENT_LIST_DIR}/FileVersion.cpp)
target_include_directories(platform PRIVATE ${CMAKE_CURRENT_BINARY_DIR}/generated)
