# Tests of the kit binding, key medium and digests.
#
# The recording kit doubles: each variant is a pair of libraries under the
# kit's own file names in a folder of its own, so that the binding loads them
# exactly as it loads the real kit from the program folder.
set(KITDOUBLE_ROOT ${CMAKE_CURRENT_BINARY_DIR}/kitdouble)
set(KITDOUBLE_SOURCE ${CMAKE_CURRENT_LIST_DIR}/media/double)
foreach(variant recording nosign)
    add_library(kitdouble_media_${variant} SHARED ${KITDOUBLE_SOURCE}/KitDoubleMedia.cpp)
    add_library(kitdouble_rsa_${variant} SHARED ${KITDOUBLE_SOURCE}/KitDoubleRsa.cpp)
    set_target_properties(kitdouble_media_${variant} PROPERTIES OUTPUT_NAME px_med32)
    set_target_properties(kitdouble_rsa_${variant} PROPERTIES OUTPUT_NAME dunrsak)
    foreach(lib kitdouble_media_${variant} kitdouble_rsa_${variant})
        target_include_directories(${lib} PRIVATE ${PROJECT_SOURCE_DIR}/kit)
        set_target_properties(${lib} PROPERTIES
            PREFIX "lib" SUFFIX ".so"
            LIBRARY_OUTPUT_DIRECTORY ${KITDOUBLE_ROOT}/${variant}
            CXX_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN ON)
    endforeach()
endforeach()
# The same key-media library without px_sign.
target_compile_definitions(kitdouble_media_nosign PRIVATE KITDOUBLE_WITHOUT_SIGN)

va_add_gtest(test_keymedia_media
    SOURCES
        ${CMAKE_CURRENT_LIST_DIR}/media/BindingTest.cpp
        ${CMAKE_CURRENT_LIST_DIR}/media/RSAMediaTest.cpp
        ${CMAKE_CURRENT_LIST_DIR}/media/DigestsTest.cpp
    LIBS keymedia)
target_compile_definitions(test_keymedia_media PRIVATE
    KITDOUBLE_RECORDING_DIR="${KITDOUBLE_ROOT}/recording/"
    KITDOUBLE_NOSIGN_DIR="${KITDOUBLE_ROOT}/nosign/")
add_dependencies(test_keymedia_media
    kitdouble_media_recording kitdouble_rsa_recording kitdouble_media_nosign kitdouble_rsa_nosign)

# The key medium on the real kit of the program folder, certified by the
# test authority.
va_add_gtest(test_keymedia_realkit
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/media/RealKitTest.cpp
    LIBS keymedia testauthority OpenSSL::Crypto)
target_compile_definitions(test_keymedia_realkit PRIVATE KIT_PROGRAM_DIR="${VA_PROGRAM_DIR}/")
add_dependencies(test_keymedia_realkit px_med32 dunrsak)
