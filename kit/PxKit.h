// The C interface of the cryptographic kit's two libraries.
//
// The key-media library exports every px_ function; the RSA library exports
// GetMouseSeed. The client never links against either: it loads both from
// the program folder at start and looks each export up by name when it needs
// it, so these declarations only fix the types on both sides of dlsym.
#pragma once

#include <cstddef>
#include <cstdint>

extern "C" {

// Connection modes of px_on.
enum : int32_t {
    PX_MODE_KEY_FILE = 2,     // a connection to the key file whose path is given
    PX_MODE_NO_MEDIA = 100,   // no key file (path is null); digests only
};

// Result codes. Anything that is neither success nor a wrong password is a
// failure whose number the client shows inside its message (the kit's own
// numbers are in KitResult.h; the layouts of the opaque blocks and of the key
// file are in docs/kit-formats.md).
enum : int32_t {
    PX_OK = 0,
    PX_WRONG_PASSWORD = 40979,  // 0xA013
};

// Sizes of the blocks that cross the boundary; every buffer belongs to the caller.
enum : int32_t {
    PX_USER_INFO_SIZE = 100,
    PX_PUBLIC_KEY_SIZE = 140,
    PX_SIGNATURE_SIZE = 128,
    PX_CERTIFICATE_SIZE = 192,
    PX_SEED_SIZE = 128,
    PX_DIGEST_SIZE = 16,
    PX_HASH_DETAILS_SIZE = 80,
    PX_GENERATE_OUTPUT_SIZE = 196,
};

// What px_get_hash_alg_details describes. The caller sets Size to 80 before
// the call and relies on ContextSize alone: the bytes of its digest context.
typedef struct THashAlgDetails {
    int32_t Size;
    int32_t DigestSize;     // not read by the client
    int32_t ContextSize;
    unsigned char Reserved[68];
} THashAlgDetails;

typedef int32_t (*px_on_fn)(int32_t* handle, int32_t mode, const char* path);
typedef int32_t (*px_off_fn)(int32_t handle);
typedef int32_t (*px_format_fn)(int32_t handle);
typedef int32_t (*px_generate_fn)(int32_t handle, const void* userInfo, const char* notice,
                                  int32_t noticeLength, const char* password,
                                  const char* passwordAgain, const void* seed, void* output);
typedef int32_t (*px_get_user_data_fn)(int32_t handle, void* userInfo);
typedef int32_t (*px_update_user_data_fn)(int32_t handle, const void* userInfo,
                                          const char* password);
typedef int32_t (*px_put_certificate_fn)(int32_t handle, const void* certificate);
typedef int32_t (*px_get_public_key_fn)(int32_t handle, void* publicKey);
typedef int32_t (*px_change_password_fn)(int32_t handle, const char* current,
                                         const char* replacement);
typedef int32_t (*px_change_def_int_param_fn)(int32_t handle, int32_t parameter, int32_t value);
typedef int32_t (*px_sign_fn)(int32_t handle, const void* digest, int32_t digestLength,
                              void* signature, const char* password, int32_t flags);
typedef int32_t (*px_get_hash_alg_details_fn)(int32_t handle, int32_t algorithm, void* details);
typedef int32_t (*px_init_hash_fn)(int32_t handle, int32_t algorithm, void* context);
typedef int32_t (*px_cont_hash_fn)(void* context, const void* data, int32_t length);
typedef int32_t (*px_end_hash_fn)(void* context, void* digest);
typedef int32_t (*GetMouseSeed_fn)(int32_t reserved, void* window, void* seed);

}  // extern "C"

// File names of the two libraries inside the program folder.
#define PX_MEDIA_LIBRARY_NAME "libpx_med32.so"
#define PX_RSA_LIBRARY_NAME "libdunrsak.so"

static_assert(sizeof(THashAlgDetails) == PX_HASH_DETAILS_SIZE);
static_assert(offsetof(THashAlgDetails, ContextSize) == 8);
