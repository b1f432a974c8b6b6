// Certificates and export files made without the kit, for the export and
// import tests: any bytes of the right sizes, and a legal name in the
// user-information block; or, where the kit must read a key file, a real one
// sealed by the documented recipe with one PBKDF2 iteration.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include <openssl/sha.h>

#include "FormatHex.h"
#include "Request.h"
#include "TestKeyFile.h"
#include "UserInfoBlock.h"

// A certificate as the storage and export files hold it; no kit needed.
struct TPlainCert {
    std::string Id, PublicKey, Info, KeyFile, Name;
    // The key pair's private key (DER) when the key file is a real one.
    std::string PrivateKey = "";
};

inline TPlainCert MakeCert(int n, const std::string& legalName = "ACME LTDA")
{
    char id[39];
    std::snprintf(id, sizeof id, "{%08X-AAAA-BBBB-CCCC-DDDDEEEEFFFF}", static_cast<unsigned>(n));
    return {id, StrToHex(std::string(140, static_cast<char>(n))),
            StrToHex(TUserInfoBlock::Make("ID" + std::to_string(n), legalName).AsBytes()),
            StrToHex("PXKF" + std::string(60, static_cast<char>(n))), "CERT" + std::to_string(n)};
}

// The same certificate with a key file the kit opens: a fresh key pair, its
// public key block as "PublicKey".
inline TPlainCert MakeSealedCert(int n, const std::string& legalName = "ACME LTDA")
{
    TPlainCert c = MakeCert(n, legalName);
    c.PrivateKey = NewPrivateKeyDer();
    c.PublicKey = StrToHex(PublicKeyBlockOf(c.PrivateKey));
    TKeyFileParts parts;
    parts.PrivateKeyDer = c.PrivateKey;
    parts.UserInfo = HexToStr(c.Info);
    c.KeyFile = StrToHex(SealKeyFile(parts, "SENHA2024"));
    return c;
}

// Another key file of the same key pair, as a signed version carries one:
// other bytes, the same keys.
inline std::string AnotherKeyFileOf(const TPlainCert& c)
{
    TKeyFileParts parts;
    parts.PrivateKeyDer = c.PrivateKey;
    parts.UserInfo = HexToStr(c.Info);
    return StrToHex(SealKeyFile(parts, "OUTRA2024"));
}

// The first one held becomes the MasterKey, the others go to "Keys".
inline void Hold(TRequestFile& storage, const TPlainCert& c, bool isSigned = false)
{
    if (storage.ReadString("General", "MasterKey", "").empty()) {
        storage.WriteString("General", "MasterKey", c.Id);
    } else {
        const std::string keys = storage.ReadString("General", "Keys", "");
        storage.WriteString("General", "Keys", keys.empty() ? c.Id : keys + "," + c.Id);
    }
    storage.WriteString(c.Id, "PublicKey", c.PublicKey);
    storage.WriteString(c.Id, "Info", c.Info);
    storage.WriteString(c.Id, "KeyFile", c.KeyFile);
    storage.WriteString(c.Id, "Name", c.Name);
    if (isSigned)
        storage.WriteString(c.Id, "Signed", "1");
}

// The fingerprint as the kit makes it: the first 16 bytes of SHA-256, in
// upper-case hex.
inline std::string Fingerprint(const std::string& text)
{
    unsigned char digest[SHA256_DIGEST_LENGTH];
    SHA256(reinterpret_cast<const unsigned char*>(text.data()), text.size(), digest);
    return StrToHex(std::string(reinterpret_cast<const char*>(digest), 16));
}

// An export file as another program may have written it: any "Keys" text,
// signed entries, the fingerprint over it all.
struct TEntry {
    TPlainCert Cert;
    bool Signed = false;
};
inline std::string ExportFileText(const std::string& keys, const std::vector<TEntry>& entries)
{
    std::string text = "[General]\r\nId=ExportRSACertificates\r\nKeys=" + keys + "\r\n\r\n";
    for (const TEntry& e : entries) {
        text += "[" + e.Cert.Id + "]\r\nPublicKey=" + e.Cert.PublicKey + "\r\nInfo=" + e.Cert.Info +
                "\r\nKeyFile=" + e.Cert.KeyFile + "\r\nName=" + e.Cert.Name + "\r\nSigned=" +
                (e.Signed ? "1" : "0") + "\r\n\r\n";
    }
    return text + "[Fingerprint]\r\nValue=" + Fingerprint(text) + "\r\n\r\n";
}
