// Digest algorithm 1 through the four digest exports, as the client's
// HashStream drives them: a context in a buffer of the size the kit asks for,
// fed in pieces of at most 512 bytes.
#include "KitFixture.h"

#include <openssl/evp.h>

#include <cstring>
#include <vector>

namespace {

// The test compares the kit's digest with the leading PX_DIGEST_SIZE bytes of SHA-256 over the
// same data.
std::string Sha256Prefix(const std::string& data)
{
    unsigned char full[32];
    unsigned int length = 0;
    // EVP_Digest is OpenSSL's one-shot hash. The full 32-byte result lands in full, and the length
    // it reports is not used.
    EVP_Digest(data.data(), data.size(), full, &length, EVP_sha256(), nullptr);
    return std::string(reinterpret_cast<char*>(full), PX_DIGEST_SIZE);
}

// Hex writes each byte as two lowercase digits, high nibble first: 0xBA becomes "ba".
std::string Hex(const std::string& bytes)
{
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (unsigned char c : bytes) {
        out += digits[c >> 4];
        out += digits[c & 15];
    }
    return out;
}

}  // namespace

class KitDigest : public TKitTest {
protected:
    // The details buffer carries its own size in its first four bytes; the kit answers with the
    // context size at byte offset 8.
    int32_t ContextSize(int32_t handle)
    {
        unsigned char details[PX_HASH_DETAILS_SIZE] = {};
        const int32_t size = PX_HASH_DETAILS_SIZE;
        std::memcpy(details, &size, sizeof size);
        EXPECT_EQ(kit.get_hash_alg_details(handle, 1, details), PX_OK);
        int32_t contextSize = 0;
        std::memcpy(&contextSize, details + 8, sizeof contextSize);
        return contextSize;
    }

    // The client's loop: full pieces, then the rest (0 when the length is a
    // multiple of the piece size).
    std::string Digest(int32_t handle, const std::string& data, size_t piece = 512)
    {
        // The context buffer is sized from what the kit reports, not from a fixed number, the same
        // way the client sizes it.
        std::vector<unsigned char> context(static_cast<size_t>(ContextSize(handle)));
        EXPECT_EQ(kit.init_hash(handle, 1, context.data()), PX_OK);
        size_t at = 0;
        for (;;) {
            // at never passes data.size(), so the subtraction cannot wrap. For 1024 bytes and
            // pieces of 512, the calls are 512, 512, then 0. For 511 bytes there is a single call
            // of 511. For empty data there is a single call of 0.
            const size_t n = std::min(piece, data.size() - at);
            EXPECT_EQ(kit.cont_hash(context.data(), data.data() + at, static_cast<int32_t>(n)), PX_OK);
            at += n;
            // Only a short piece ends the loop. A length that is an exact multiple therefore
            // finishes with a zero-length call, which the kit must accept.
            if (n < piece)
                break;
        }
        std::string digest(PX_DIGEST_SIZE, '\0');
        EXPECT_EQ(kit.end_hash(context.data(), digest.data()), PX_OK);
        return digest;
    }
};

TEST_F(KitDigest, IsTheFirstSixteenBytesOfSha256)
{
    const int32_t handle = ConnectNoMedia();
    // These are the well-known SHA-256 values of "abc" and of empty input, cut to sixteen bytes.
    EXPECT_EQ(Hex(Digest(handle, "abc")), "ba7816bf8f01cfea414140de5dae2223");
    EXPECT_EQ(Hex(Digest(handle, "")), "e3b0c44298fc1c149afbf4c8996fb924");
    std::string text;
    // Byte i is i*7 truncated to a char, so the text repeats no short run. The lengths sit on both
    // sides of the 512-byte piece: 511 is one short call, 512 is a full call plus a zero-length
    // one.
    for (int i = 0; i < 2000; ++i)
        text += static_cast<char>(i * 7);
    for (size_t length : {size_t{511}, size_t{512}, size_t{1000}, size_t{1024}, size_t{2000}})
        EXPECT_EQ(Digest(handle, text.substr(0, length)), Sha256Prefix(text.substr(0, length)))
            << length << " bytes";
    // The pieces do not change the value.
    EXPECT_EQ(Digest(handle, text, 1), Digest(handle, text, 512));
}

TEST_F(KitDigest, DetailsGiveTheContextSizeAndLeaveTheUnreadBytesAlone)
{
    const int32_t handle = ConnectNoMedia();
    unsigned char details[PX_HASH_DETAILS_SIZE];
    // The 0xEE fill marks every byte the kit must leave alone. Bytes 12 onward are checked below.
    std::memset(details, 0xEE, sizeof details);
    const int32_t size = PX_HASH_DETAILS_SIZE;
    std::memcpy(details, &size, sizeof size);
    EXPECT_EQ(kit.get_hash_alg_details(handle, 1, details), PX_OK);
    int32_t contextSize = 0;
    std::memcpy(&contextSize, details + 8, sizeof contextSize);
    EXPECT_GT(contextSize, 0);
    // The size must be positive and at most 4096 bytes, the range this test accepts.
    EXPECT_LE(contextSize, 4096);
    for (size_t i = 12; i < sizeof details; ++i)
        ASSERT_EQ(details[i], 0xEE) << "byte " << i;

    // Only algorithm 1 is known; the details still state the full size here.
    EXPECT_EQ(kit.get_hash_alg_details(handle, 2, details), PX_E_UNKNOWN_ALGORITHM);
    const int32_t tooSmall = 8;
    // A stated size of 8 cannot reach the four bytes at offset 8 where the answer goes, so the
    // call is refused.
    std::memcpy(details, &tooSmall, sizeof tooSmall);
    EXPECT_EQ(kit.get_hash_alg_details(handle, 1, details), PX_E_INVALID_ARGUMENT);
}

TEST_F(KitDigest, WorksOnAKeyFileConnectionWithoutTheFile)
{
    // The signing path digests on the key file's own connection.
    const int32_t handle = Connect(PathOf("absent.PRI"));
    // Connecting to a file that does not exist still gives a handle that can digest.
    EXPECT_EQ(Digest(handle, "abc"), Sha256Prefix("abc"));
}

TEST_F(KitDigest, ContextsOfOneConnectionAreIndependent)
{
    const int32_t handle = ConnectNoMedia();
    const size_t size = static_cast<size_t>(ContextSize(handle));
    std::vector<unsigned char> a(size), b(size);
    ASSERT_EQ(kit.init_hash(handle, 1, a.data()), PX_OK);
    ASSERT_EQ(kit.init_hash(handle, 1, b.data()), PX_OK);
    // The feeds to a and b are interleaved. Neither context may see the other's bytes, even though
    // both belong to one connection.
    kit.cont_hash(a.data(), "ab", 2);
    kit.cont_hash(b.data(), "xyz", 3);
    kit.cont_hash(a.data(), "c", 1);
    std::string da(PX_DIGEST_SIZE, '\0'), db(PX_DIGEST_SIZE, '\0');
    EXPECT_EQ(kit.end_hash(a.data(), da.data()), PX_OK);
    EXPECT_EQ(kit.end_hash(b.data(), db.data()), PX_OK);
    EXPECT_EQ(da, Sha256Prefix("abc"));
    EXPECT_EQ(db, Sha256Prefix("xyz"));
}

TEST_F(KitDigest, ContextsThatWereNeverBegunOrAreEndedAreRefusedWithAZeroDigest)
{
    const int32_t handle = ConnectNoMedia();
    const size_t size = static_cast<size_t>(ContextSize(handle));
    // Three kinds of context are tried: garbage is filled with 0xA5, zero is all zero bytes, and
    // ended was begun and then ended once.
    std::vector<unsigned char> garbage(size, 0xA5), zero(size, 0), ended(size);
    ASSERT_EQ(kit.init_hash(handle, 1, ended.data()), PX_OK);
    std::string digest(PX_DIGEST_SIZE, '\0');
    ASSERT_EQ(kit.end_hash(ended.data(), digest.data()), PX_OK);

    // For each of the three, both calls must be refused. The digest buffer, pre-filled with 0x77,
    // must come back all zeros rather than hold stale bytes.
    for (std::vector<unsigned char>* context : {&garbage, &zero, &ended}) {
        EXPECT_NE(kit.cont_hash(context->data(), "abc", 3), PX_OK);
        std::string out(PX_DIGEST_SIZE, '\x77');
        EXPECT_NE(kit.end_hash(context->data(), out.data()), PX_OK);
        EXPECT_EQ(out, std::string(PX_DIGEST_SIZE, '\0'));
    }
    // A null context is refused instead of being read.
    EXPECT_NE(kit.cont_hash(nullptr, "abc", 3), PX_OK);
    EXPECT_NE(kit.end_hash(nullptr, digest.data()), PX_OK);
    std::vector<unsigned char> live(size);
    ASSERT_EQ(kit.init_hash(handle, 1, live.data()), PX_OK);
    // A negative length is refused.
    EXPECT_EQ(kit.cont_hash(live.data(), "abc", -1), PX_E_INVALID_ARGUMENT);
    // Null data is refused when the length is positive but accepted when the length is 0, which is
    // the zero-length call Digest makes after an exact multiple.
    EXPECT_EQ(kit.cont_hash(live.data(), nullptr, 3), PX_E_INVALID_ARGUMENT);
    EXPECT_EQ(kit.cont_hash(live.data(), nullptr, 0), PX_OK);
    EXPECT_EQ(kit.end_hash(live.data(), digest.data()), PX_OK);
    // The refused calls fed nothing, so the live context still holds the digest of empty input.
    EXPECT_EQ(digest, Sha256Prefix(""));
}

TEST_F(KitDigest, BeginningNeedsAnOpenConnection)
{
    // The 0x5A fill shows whether init_hash wrote to the context despite refusing.
    std::vector<unsigned char> context(64, 0x5A);
    const int32_t handle = ConnectNoMedia();
    Disconnect(handle);
    // The bad handles are -1, 0 and a handle that has already been closed. None of them may begin
    // a context or touch the buffer.
    for (int32_t bad : {-1, 0, handle}) {
        EXPECT_EQ(kit.init_hash(bad, 1, context.data()), PX_E_INVALID_HANDLE);
        EXPECT_EQ(context, std::vector<unsigned char>(64, 0x5A)) << "context written for " << bad;
    }
}

TEST_F(KitDigest, ClosingAConnectionEndsTheDigestsLeftOpenOnIt)
{
    // Contexts begun and never ended must not pile up: closing their
    // connection gives their room back, and they are refused afterwards.
    const int32_t other = ConnectNoMedia();
    // kept lives on a connection that is not closed, so it must survive the other connections
    // being closed.
    std::vector<unsigned char> kept(64);
    ASSERT_EQ(kit.init_hash(other, 1, kept.data()), PX_OK);

    std::vector<std::vector<unsigned char>> abandoned;
    std::vector<int> begun;
    // Each of the three rounds connects, begins contexts until the kit refuses (trying at most
    // 200), then disconnects.
    for (int round = 0; round < 3; ++round) {
        const int32_t handle = ConnectNoMedia();
        int32_t result = PX_OK;
        int count = 0;
        for (; count < 200; ++count) {
            abandoned.emplace_back(64);
            result = kit.init_hash(handle, 1, abandoned.back().data());
            if (result != PX_OK)
                break;
        }
        // If 200 contexts all succeed, result stays PX_OK and the test fails, because it expects a
        // limit.
        EXPECT_EQ(result, PX_E_NO_ROOM) << "the room for contexts has a limit";
        begun.push_back(count);
        Disconnect(handle);
    }
    EXPECT_GT(begun[0], 0);
    // Every round must begin the same number of contexts. If closing did not free the room, later
    // rounds would get fewer.
    EXPECT_EQ(begun, std::vector<int>(3, begun[0]));
    std::string digest(PX_DIGEST_SIZE, '\0');
    // The first abandoned context belongs to a closed connection, so ending it is refused.
    EXPECT_NE(kit.end_hash(abandoned.front().data(), digest.data()), PX_OK);
    kit.cont_hash(kept.data(), "abc", 3);
    EXPECT_EQ(kit.end_hash(kept.data(), digest.data()), PX_OK);
    // kept was begun before the three rounds and fed afterwards, and it still gives the right
    // digest.
    EXPECT_EQ(digest, Sha256Prefix("abc"));
}
