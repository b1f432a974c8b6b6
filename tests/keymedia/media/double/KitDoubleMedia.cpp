// A recording stand-in for the key-media library: every export logs its call
// and returns a scripted result; blocks it hands back are fixed patterns.
// Built twice: once whole, and once without px_sign (KITDOUBLE_WITHOUT_SIGN)
// to show that a missing export fails only the operations that use it.
#include <type_traits>

#include "KitDoubleLog.h"

namespace {

// px_on hands back 6 for a connection opened in PX_MODE_NO_MEDIA and 5 for any other mode, so the
// "h=" in each later log line shows which kind of connection the program used for that call.
constexpr int32_t KeyFileHandle = 5;
constexpr int32_t DigestOnlyHandle = 6;
// px_init_hash stores this in the first field of the context, and px_cont_hash and px_end_hash
// compare against it. A block that px_init_hash did not prepare is still processed, but its log
// line gains "context=foreign".
constexpr uint32_t ContextMagic = 0x43545854;

// The digest context: a magic that proves the program handed back the block
// that px_init_hash prepared, and an FNV-1a state over every byte fed in.
struct HashContext {
    uint32_t Magic;
    // Count is the total number of bytes fed in, wrapping at 2^32. px_end_hash puts it in the last
    // four bytes of the digest.
    uint32_t Count;
    // State is the running FNV-1a value. px_end_hash copies it into the first eight bytes of the
    // digest.
    uint64_t State;
};

// Fill writes an ascending pattern that wraps at 256: first 0x40 with length 3 gives 40 41 42.
// Each export uses a different first byte (0, 0x20, 0x40, 0x80), so a test can tell which export
// filled a block.
void Fill(void* buffer, std::size_t length, unsigned char first)
{
    auto* bytes = static_cast<unsigned char*>(buffer);
    for (std::size_t i = 0; i < length; ++i)
        bytes[i] = static_cast<unsigned char>(first + i);
}

std::string HandleText(int32_t handle) { return "h=" + std::to_string(handle); }

// A null path, as ConnectNoMedia passes, logs as the word null instead of building a std::string
// from a null pointer.
std::string Text(const char* text) { return text ? std::string(text) : std::string("null"); }

}  // namespace

KITDOUBLE_EXPORT int32_t px_on(int32_t* handle, int32_t mode, const char* path)
{
    // The scripted result decides the handle. On PX_OK the handle depends on the mode; on any
    // other result it is -1, so a connect that was scripted to fail never yields a live-looking
    // handle.
    const int32_t r = Answer("px_on", "mode=" + std::to_string(mode) + " path=" + Text(path));
    *handle = r == PX_OK ? (mode == PX_MODE_NO_MEDIA ? DigestOnlyHandle : KeyFileHandle) : -1;
    return r;
}

KITDOUBLE_EXPORT int32_t px_off(int32_t handle) { return Answer("px_off", HandleText(handle)); }

KITDOUBLE_EXPORT int32_t px_format(int32_t handle) { return Answer("px_format", HandleText(handle)); }

KITDOUBLE_EXPORT int32_t px_generate(int32_t handle, const void* userInfo, const char* notice,
                                     int32_t noticeLength, const char* password,
                                     const char* passwordAgain, const void* seed, void* output)
{
    // The passwords themselves stay out of the log, even here.
    const bool same = password && passwordAgain && std::strcmp(password, passwordAgain) == 0;
    // The output pattern starting at 0 is written before Answer, so the block is filled even when
    // the script makes the call fail.
    Fill(output, PX_GENERATE_OUTPUT_SIZE, 0);
    // The notice is logged for exactly noticeLength bytes and needs no terminator. The info and
    // seed blocks are logged at their full fixed sizes.
    return Answer("px_generate", HandleText(handle) + " info=" + Hex(userInfo, PX_USER_INFO_SIZE) +
                                     " notice=" + Hex(notice, static_cast<std::size_t>(noticeLength)) +
                                     " same=" + (same ? "1" : "0") + " seed=" + Hex(seed, PX_SEED_SIZE));
}

KITDOUBLE_EXPORT int32_t px_get_user_data(int32_t handle, void* userInfo)
{
    // KITDOUBLE_USERINFO lets a test script the block handed back. Only hex text of exactly two
    // characters per byte replaces the pattern; any other length, including unset or empty, falls
    // back to the 0x20 pattern.
    const std::string hex = EnvText("KITDOUBLE_USERINFO");
    auto* bytes = static_cast<unsigned char*>(userInfo);
    if (hex.size() == 2 * PX_USER_INFO_SIZE) {
        // Each pair of characters is read base 16 into one byte: "4a" becomes 0x4A.
        for (int i = 0; i < PX_USER_INFO_SIZE; ++i)
            bytes[i] = static_cast<unsigned char>(std::strtoul(hex.substr(2 * i, 2).c_str(), nullptr, 16));
    } else {
        Fill(userInfo, PX_USER_INFO_SIZE, 0x20);
    }
    // As with the other exports, the block is written before the scripted result is known.
    return Answer("px_get_user_data", HandleText(handle));
}

KITDOUBLE_EXPORT int32_t px_update_user_data(int32_t handle, const void* userInfo, const char* password)
{
    // For the password, only whether one was given reaches the log.
    return Answer("px_update_user_data", HandleText(handle) + " info=" + Hex(userInfo, PX_USER_INFO_SIZE) +
                                             " password=" + (password ? "given" : "null"));
}

KITDOUBLE_EXPORT int32_t px_put_certificate(int32_t handle, const void* certificate)
{
    // The whole certificate, PX_CERTIFICATE_SIZE bytes, is logged so a test can compare it byte
    // for byte.
    return Answer("px_put_certificate", HandleText(handle) + " cert=" + Hex(certificate, PX_CERTIFICATE_SIZE));
}

KITDOUBLE_EXPORT int32_t px_get_public_key(int32_t handle, void* publicKey)
{
    // The public key is the pattern starting at 0x40, written whatever the scripted result.
    Fill(publicKey, PX_PUBLIC_KEY_SIZE, 0x40);
    return Answer("px_get_public_key", HandleText(handle));
}

KITDOUBLE_EXPORT int32_t px_change_password(int32_t handle, const char* current, const char* replacement)
{
    return Answer("px_change_password", HandleText(handle) + " current=" + (current ? "given" : "null") +
                                            " new=" + (replacement ? "given" : "null"));
}

KITDOUBLE_EXPORT int32_t px_change_def_int_param(int32_t handle, int32_t parameter, int32_t value)
{
    // The parameter number and its value are logged as decimal text.
    return Answer("px_change_def_int_param",
                  HandleText(handle) + " p=" + std::to_string(parameter) + " v=" + std::to_string(value));
}

#ifndef KITDOUBLE_WITHOUT_SIGN
// When KITDOUBLE_WITHOUT_SIGN is defined this export is not built at all, and neither is its
// static_assert below.
KITDOUBLE_EXPORT int32_t px_sign(int32_t handle, const void* digest, int32_t digestLength, void* signature,
                                 const char* password, int32_t flags)
{
    // The signature is the pattern starting at 0x80, written before the result is known.
    Fill(signature, PX_SIGNATURE_SIZE, 0x80);
    // The digest is logged for digestLength bytes; flags are logged as decimal.
    return Answer("px_sign", HandleText(handle) + " digest=" + Hex(digest, static_cast<std::size_t>(digestLength)) +
                                 " password=" + (password ? "given" : "null") + " flags=" + std::to_string(flags));
}
#endif

KITDOUBLE_EXPORT int32_t px_get_hash_alg_details(int32_t handle, int32_t algorithm, void* details)
{
    int32_t size = 0;
    // The first four bytes of details are the size the caller states for the buffer. Here that
    // size is only logged as "size=", never checked.
    std::memcpy(&size, details, 4);
    // KITDOUBLE_CONTEXT_SIZE overrides the reported context size. When it is unset or empty, the
    // report is sizeof(HashContext), which is what px_init_hash copies.
    const std::string wanted = EnvText("KITDOUBLE_CONTEXT_SIZE");
    const int32_t contextSize =
        wanted.empty() ? static_cast<int32_t>(sizeof(HashContext)) : static_cast<int32_t>(std::atol(wanted.c_str()));
    // The context size goes at byte offset 8, where KitDigest::ContextSize reads it. Bytes 4 to 7
    // and everything from 12 on are not written.
    std::memcpy(static_cast<unsigned char*>(details) + 8, &contextSize, 4);
    return Answer("px_get_hash_alg_details",
                  HandleText(handle) + " alg=" + std::to_string(algorithm) + " size=" + std::to_string(size));
}

KITDOUBLE_EXPORT int32_t px_init_hash(int32_t handle, int32_t algorithm, void* context)
{
    // The start state is the magic, a count of zero and the 64-bit FNV-1a starting value.
    const HashContext start{ContextMagic, 0, 1469598103934665603ull};
    // The whole HashContext is copied into the caller's buffer, so that buffer must hold at least
    // sizeof(HashContext) bytes.
    std::memcpy(context, &start, sizeof start);
    return Answer("px_init_hash", HandleText(handle) + " alg=" + std::to_string(algorithm));
}

KITDOUBLE_EXPORT int32_t px_cont_hash(void* context, const void* data, int32_t length)
{
    HashContext state;
    // The context is copied into a local, updated there and copied back, so the caller's buffer
    // needs no particular alignment.
    std::memcpy(&state, context, sizeof state);
    const auto* bytes = static_cast<const unsigned char*>(data);
    // This is one FNV-1a step per byte: xor in the byte, then multiply by the 64-bit FNV prime,
    // wrapping mod 2^64. A length of zero or less leaves State unchanged.
    for (int32_t i = 0; i < length; ++i)
        state.State = (state.State ^ bytes[i]) * 1099511628211ull;
    state.Count += static_cast<uint32_t>(length);
    std::memcpy(context, &state, sizeof state);
    // The hash is updated and written back even when the magic does not match; only the log line
    // tells the two cases apart.
    return Answer("px_cont_hash", "len=" + std::to_string(length) +
                                      (state.Magic == ContextMagic ? "" : " context=foreign"));
}

KITDOUBLE_EXPORT int32_t px_end_hash(void* context, void* digest)
{
    HashContext state;
    std::memcpy(&state, context, sizeof state);
    // The digest layout is bytes 0 to 7 for State in host byte order, bytes 8 to 11 zero, and
    // bytes 12 to 15 for Count. After feeding "abc", bytes 12 to 15 hold 3.
    std::memcpy(digest, &state.State, 8);
    std::memset(static_cast<unsigned char*>(digest) + 8, 0, 4);
    std::memcpy(static_cast<unsigned char*>(digest) + 12, &state.Count, 4);
    // The context is not cleared, so ending the same block again gives the same digest.
    return Answer("px_end_hash", state.Magic == ContextMagic ? "" : "context=foreign");
}

// The exports keep the types the binding casts them to.
static_assert(std::is_same_v<decltype(&px_on), px_on_fn>);
static_assert(std::is_same_v<decltype(&px_off), px_off_fn>);
static_assert(std::is_same_v<decltype(&px_format), px_format_fn>);
static_assert(std::is_same_v<decltype(&px_generate), px_generate_fn>);
static_assert(std::is_same_v<decltype(&px_get_user_data), px_get_user_data_fn>);
static_assert(std::is_same_v<decltype(&px_update_user_data), px_update_user_data_fn>);
static_assert(std::is_same_v<decltype(&px_put_certificate), px_put_certificate_fn>);
static_assert(std::is_same_v<decltype(&px_get_public_key), px_get_public_key_fn>);
static_assert(std::is_same_v<decltype(&px_change_password), px_change_password_fn>);
static_assert(std::is_same_v<decltype(&px_change_def_int_param), px_change_def_int_param_fn>);
static_assert(std::is_same_v<decltype(&px_get_hash_alg_details), px_get_hash_alg_details_fn>);
static_assert(std::is_same_v<decltype(&px_init_hash), px_init_hash_fn>);
static_assert(std::is_same_v<decltype(&px_cont_hash), px_cont_hash_fn>);
static_assert(std::is_same_v<decltype(&px_end_hash), px_end_hash_fn>);
#ifndef KITDOUBLE_WITHOUT_SIGN
// This check exists only in the build that has px_sign.
static_assert(std::is_same_v<decltype(&px_sign), px_sign_fn>);
#endif
