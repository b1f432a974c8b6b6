/*
 * Drives one key file through the kit, with MediaHandle as the only connection state: -1 means
 * closed, and only a successful Open or Close changes it. Every method first looks up all the
 * exports it calls, and only then checks the handle and its arguments. GenerateKeys and
 * PutCertificate open and close a connection of their own. The reads, ChangePassword and Sign need
 * a connection the caller has opened. The seed that GenerateSeed leaves in FSeed is what
 * GenerateKeys hands to the kit, and it is wiped before every new seed and on destruction.
 */
#include "RSAMedia.h"

#include <cstdio>
#include <cstring>

#include <openssl/crypto.h>
#include <openssl/rand.h>

#include "Digests.h"
#include "FormatHex.h"
#include "ProgramFolder.h"
#include "RSAManager.h"
#include "UserInfoBlock.h"

namespace {

// Fixed arguments of Sign: the parameter number and value set on the connection before every
// signature, and the flags given to px_sign.
enum : int32_t {
    SignParameter = 6,
    SignParameterValue = 0,
    SignFlags = 1,
};

// The kit is never handed a null password; a null one becomes the empty text.
const char* PasswordText(const char* password)
{
    return password ? password : "";
}

}  // namespace

std::string NewCertificateId()
{
    // A failing generator raises rather than yielding an id that is not random.
    unsigned char bytes[16];
    if (RAND_bytes(bytes, sizeof bytes) != 1)
        throw EOSError("The system's random generator failed");
    // A version-4 (random) GUID.
    bytes[6] = static_cast<unsigned char>((bytes[6] & 0x0F) | 0x40);
    // Byte 6 carries version 4 in its high nibble, and the top two bits of byte 8 become 10, the
    // standard's variant.
    bytes[8] = static_cast<unsigned char>((bytes[8] & 0x3F) | 0x80);
    // 32 hex digits, 4 hyphens and 2 braces make 38 characters, plus the NUL.
    char text[39];
    std::snprintf(text, sizeof text, "{%02X%02X%02X%02X-%02X%02X-%02X%02X-%02X%02X-%02X%02X%02X%02X%02X%02X}",
                  bytes[0], bytes[1], bytes[2], bytes[3], bytes[4], bytes[5], bytes[6], bytes[7], bytes[8],
                  bytes[9], bytes[10], bytes[11], bytes[12], bytes[13], bytes[14], bytes[15]);
    return text;
}

TRSAMedia::TRSAMedia() : TRSAMedia(ProgramFolder() + NewCertificateId() + ".PRI") {}

TRSAMedia::TRSAMedia(std::string keyFileName)
    : FKeyFileName(std::move(keyFileName)), FUserData(std::make_unique<TUserData>())
{
}

TRSAMedia::~TRSAMedia()
{
    FUserData.reset();
    // The seed is wiped whether or not a connection is still open.
    ClearSeed();
    if (IsOpen()) {
        try {
            Close();
        } catch (...) {
            // Nobody can be told from a destructor; the medium goes anyway.
        }
    }
}

void TRSAMedia::Open()
{
    const auto on = KitExport<px_on_fn>(TKitLibrary::Media, "px_on");
    // The handle is taken only from a connection that opened, so a kit that
    // scribbles on it while failing cannot make the medium look open.
    int32_t handle = -1;
    // The key file named at construction is opened in key-file mode; the kit writes the new handle
    // through the pointer.
    const int32_t r = on(&handle, PX_MODE_KEY_FILE, FKeyFileName.c_str());
    if (r != PX_OK)
        throw ERSAMediaOn(KitCodeText(sKitMediaOn, r));
    MediaHandle = handle;
}

void TRSAMedia::Close()
{
    const auto off = KitExport<px_off_fn>(TKitLibrary::Media, "px_off");
    if (!IsOpen())
        throw ERSAMediaNotOpened(KitText(sKitMediaNotOpened));
    // A failed close leaves the medium open.
    if (off(MediaHandle) != PX_OK)
        throw ERSAMediaOff(KitText(sKitMediaOff));
    // Only a close the kit accepted marks the medium closed, so a later Close can retry.
    MediaHandle = -1;
}

std::string TRSAMedia::GetUserInfo()
{
    const auto getUserData = KitExport<px_get_user_data_fn>(TKitLibrary::Media, "px_get_user_data");
    if (!IsOpen())
        throw ERSAMediaNotOpened(KitText(sKitMediaNotOpened));
    // Sized to the kit's block, which it fills in place. The string keeps any zero bytes because
    // its length is explicit.
    std::string block(PX_USER_INFO_SIZE, '\0');
    const int32_t r = getUserData(MediaHandle, block.data());
    if (r != PX_OK)
        throw ERSAMediaAccess(KitCodeText(sKitMediaAccess, r));
    return block;
}

std::string TRSAMedia::GetPublicKey()
{
    const auto getPublicKey = KitExport<px_get_public_key_fn>(TKitLibrary::Media, "px_get_public_key");
    if (!IsOpen())
        throw ERSAMediaNotOpened(KitText(sKitMediaNotOpened));
    std::string block(PX_PUBLIC_KEY_SIZE, '\0');
    const int32_t r = getPublicKey(MediaHandle, block.data());
    if (r != PX_OK)
        throw ERSAMediaAccess(KitCodeText(sKitMediaAccess, r));
    return block;
}

std::string TRSAMedia::GenerateSeed()
{
    const auto getMouseSeed = KitExport<GetMouseSeed_fn>(TKitLibrary::Rsa, "GetMouseSeed");
    ClearSeed();
    // The old seed is gone before the call, so it never outlives a new request, whether the
    // request succeeds or fails.
    const int32_t r = getMouseSeed(0, KitWindowHandle(), FSeed);
    if (r < 1)
        throw ERSARandomSeed(KitCodeText(sKitRandomSeed, r));
    return std::string(reinterpret_cast<const char*>(FSeed), sizeof FSeed);
}

void TRSAMedia::ClearSeed()
{
    OPENSSL_cleanse(FSeed, sizeof FSeed);
}

void TRSAMedia::GenerateKeys(const char* password, const TUserData& user)
{
    // The caller's fields are copied into the medium's own user data, which the other overload
    // reads.
    FUserData->CopyFields(user);
    GenerateKeys(password);
}

void TRSAMedia::GenerateKeys(const char* password)
{
    const auto format = KitExport<px_format_fn>(TKitLibrary::Media, "px_format");
    const auto generate = KitExport<px_generate_fn>(TKitLibrary::Media, "px_generate");
    // An empty Razao fails before any connection is opened or the file is formatted.
    if (FUserData->Razao.empty())
        throw ERSAUser(KitText(sKitUser));

    Open();
    int32_t r = format(MediaHandle);
    if (r != PX_OK) {
        // If this Close throws, its ERSAMediaOff replaces the format error.
        Close();
        throw ERSAMediaFormat(KitCodeText(sKitMediaFormat, r));
    }

    const TUserInfoBlock block = TUserInfoBlock::Make(FUserData->GetMediaUserString(), FUserData->Razao);
    const std::string notice = KitText(sKitNotice);
    unsigned char output[PX_GENERATE_OUTPUT_SIZE] = {};
    // The same text goes to both password arguments of px_generate.
    password = PasswordText(password);
    r = generate(MediaHandle, block.Bytes, notice.c_str(), static_cast<int32_t>(notice.size()), password, password,
                 FSeed, output);
    // Never read; whatever the kit left there goes with the stack frame.
    OPENSSL_cleanse(output, sizeof output);

    // Closed before the result is tested, so the connection goes whether generation worked or not.
    Close();
    if (r != PX_OK)
        throw ERSAMediaCreation(KitCodeText(sKitMediaCreation, r));
}

bool TRSAMedia::ChangePassword(const char* current, const char* replacement)
{
    const auto changePassword = KitExport<px_change_password_fn>(TKitLibrary::Media, "px_change_password");
    if (!IsOpen())
        throw ERSAMediaNotOpened(KitText(sKitMediaNotOpened));
    const int32_t r = changePassword(MediaHandle, PasswordText(current), PasswordText(replacement));
    if (r == PX_OK)
        return true;
    if (r == PX_WRONG_PASSWORD)
        return false;
    throw ERSAChangeKey(KitCodeText(sKitChangeKey, r));
}

void TRSAMedia::PutCertificate(const char* password, const std::string& identifier,
                               const std::string& certificateHex)
{
    const auto getUserData = KitExport<px_get_user_data_fn>(TKitLibrary::Media, "px_get_user_data");
    const auto updateUserData = KitExport<px_update_user_data_fn>(TKitLibrary::Media, "px_update_user_data");
    const auto putCertificate = KitExport<px_put_certificate_fn>(TKitLibrary::Media, "px_put_certificate");

    TUserInfoBlock block;
    unsigned char certificate[PX_CERTIFICATE_SIZE] = {};
    const std::string decoded = HexToStr(certificateHex);
    // Checked before anything is opened. For example, 384 hex digits decode to the 192 bytes the
    // certificate field takes, and any other length is refused.
    if (identifier.size() != TUserInfoBlock::IdentifierLength || decoded.size() != sizeof certificate)
        throw ERSAInvalidArgument(KitText(sKitInvalidArgument));

    Open();
    // The stored block is read and only its first 26 bytes are replaced, so the legal name and key
    // length written at generation stay as they were.
    int32_t r = getUserData(MediaHandle, block.Bytes);
    if (r != PX_OK) {
        Close();
        throw ERSAUpdateId(KitSpacedCodeText(sKitReadId, r));
    }
    block.SetIdentifier(identifier);
    r = updateUserData(MediaHandle, block.Bytes, PasswordText(password));
    // The caller destroys the medium, which closes it, before it wipes the
    // key file; the wrong password is the one failure that is not the
    // family's own.
    if (r == PX_WRONG_PASSWORD)
        throw Exception(KitSpacedCodeText(sKitWrongPassword, r));
    if (r != PX_OK) {
        Close();
        throw ERSAUpdateId(KitSpacedCodeText(sKitUpdateId, r));
    }

    std::memcpy(certificate, decoded.data(), sizeof certificate);
    r = putCertificate(MediaHandle, certificate);
    // As in GenerateKeys, the connection is closed before the kit's result decides the outcome.
    Close();
    if (r != PX_OK)
        throw ERSAPutCertificate(KitSpacedCodeText(sKitPutCertificate, r));
}

std::unique_ptr<TMemoryStream> TRSAMedia::Sign(const char* password, TStream& stream)
{
    const auto changeParameter = KitExport<px_change_def_int_param_fn>(TKitLibrary::Media, "px_change_def_int_param");
    const auto sign = KitExport<px_sign_fn>(TKitLibrary::Media, "px_sign");
    if (!IsOpen())
        throw ERSAMediaNotOpened(KitText(sKitMediaNotOpened));

    unsigned char digest[PX_DIGEST_SIZE] = {};
    // The digest covers the whole stream and is taken through the open connection.
    HashStream(MediaHandle, stream, digest);
    changeParameter(MediaHandle, SignParameter, SignParameterValue);
    unsigned char signature[PX_SIGNATURE_SIZE] = {};
    const int32_t r = sign(MediaHandle, digest, PX_DIGEST_SIZE, signature, PasswordText(password), SignFlags);
    if (r != PX_OK)
        throw ERSASign(KitCodeText(sKitSign, r));

    auto result = std::make_unique<TMemoryStream>();
    // A failure of the memory stream, such as running out of memory, is reported as ERSASign, so
    // callers see only the family.
    try {
        result->WriteBuffer(signature, sizeof signature);
    } catch (const std::exception& e) {
        throw ERSASign(CaughtErrorText(e));
    }
    return result;
}

std::string TRSAMedia::SignString(const char* password, const std::string& text)
{
    TMemoryStream input;
    try {
        input.WriteBuffer(text.data(), text.size());
    } catch (const std::exception& e) {
        throw ERSASign(CaughtErrorText(e));
    }
    const std::unique_ptr<TMemoryStream> output = Sign(password, input);
    try {
        // Sign leaves its stream at the end, so the stream is rewound before its whole content is
        // read into a string of the same size.
        std::string signature(static_cast<std::size_t>(output->Size()), '\0');
        output->SetPosition(0);
        output->ReadBuffer(signature.data(), signature.size());
        return signature;
    } catch (const std::exception& e) {
        throw ERSASign(CaughtErrorText(e));
    }
}
