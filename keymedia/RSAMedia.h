// One key file (".PRI") handled through the kit: a window action creates a
// medium, uses it and frees it. Failures are the ERSAMediaException family,
// with two exceptions: a wrong password when the signed certificate is put
// in is a plain Exception (the medium stays open until it is destroyed), and
// a wrong current password when the password is changed is a false result.
//
// Passwords are taken as NUL-terminated texts so that callers can hand over
// their locked buffers without a copy; a null pointer counts as empty.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "Classes.h"
#include "PxKit.h"
#include "UserData.h"

// A new certificate id: a random GUID as "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}",
// upper-case, 38 characters. It names the key file, its storage section and
// its list item.
std::string NewCertificateId();

class TRSAMedia {
public:
    // A new key file: a fresh certificate id in the program folder.
    TRSAMedia();
    // An existing key file, which is not looked at here.
    explicit TRSAMedia(std::string keyFileName);
    // Closes an open connection. A failing close cannot be reported from
    // here, so it is swallowed; the medium is freed whole in any case.
    ~TRSAMedia();
    TRSAMedia(const TRSAMedia&) = delete;
    TRSAMedia& operator=(const TRSAMedia&) = delete;

    bool IsOpen() const { return MediaHandle != -1; }
    void Open();
    void Close();

    std::string GetUserInfo();   // 100 bytes
    std::string GetPublicKey();  // 140 bytes

    // A fresh 128-byte seed from the RSA library, kept for key generation.
    std::string GenerateSeed();
    void ClearSeed();

    // Formats the key file and makes its key pair for UserData, through a
    // connection of its own.
    void GenerateKeys(const char* password);
    void GenerateKeys(const char* password, const TUserData& user);

    // True when changed; false when the current password is wrong. The
    // connection stays open either way, for another try.
    bool ChangePassword(const char* current, const char* replacement);

    // Puts the authority's 26-character identifier and its signed
    // certificate (384 hex digits) into the key file.
    void PutCertificate(const char* password, const std::string& identifier, const std::string& certificateHex);

    // The 128-byte signature of the digest of the whole stream, in a new
    // memory stream positioned at its end.
    std::unique_ptr<TMemoryStream> Sign(const char* password, TStream& stream);
    std::string SignString(const char* password, const std::string& text);

    const std::string& KeyFileName() const { return FKeyFileName; }
    TUserData& UserData() { return *FUserData; }
    const unsigned char* Seed() const { return FSeed; }
    int32_t Handle() const { return MediaHandle; }

private:
    int32_t MediaHandle = -1;
    std::string FKeyFileName;
    unsigned char FSeed[PX_SEED_SIZE] = {};
    std::unique_ptr<TUserData> FUserData;
};
