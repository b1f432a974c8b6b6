// The certificate-id form, the one text of a data file that becomes part of
// a path: what passes, and what a damaged storage file's error says.
#include <gtest/gtest.h>

#include "CertificateId.h"
#include "Request.h"

TEST(CertificateId, OnlyAGuidInBracesPasses)
{
    // A well-formed id is 38 characters: a GUID of 8-4-4-4-12 hex digits inside braces. Most
    // failing cases below change one detail of it.
    const std::string sound = "{0F1E2D3C-4B5A-6978-8796-A5B4C3D2E1F0}";
    struct TCase {
        const char* Name;
        std::string Text;
        bool Expected;
    };
    // The NUL case is split into two literals and given an explicit length of 38. Without the
    // split, "\0" followed by "2" would read as one octal escape, and without the length the
    // string would stop at the NUL.
    const TCase cases[] = {
        {"upper case", sound, true},
        {"lower case", "{0f1e2d3c-4b5a-6978-8796-a5b4c3d2e1f0}", true},
        {"empty", "", false},
        {"without braces", sound.substr(1, 36), false},
        {"one digit short", "{0F1E2D3C-4B5A-6978-8796-A5B4C3D2E1F}", false},
        {"one digit more", "{0F1E2D3C-4B5A-6978-8796-A5B4C3D2E1F00}", false},
        {"a dash out of place", "{0F1E2D3-C4B5A-6978-8796-A5B4C3D2E1F0}", false},
        {"a letter past F", "{0F1E2D3C-4B5A-6978-8796-A5B4C3D2E1FG}", false},
        {"a parent folder", "{../../../../../../../../../../CHAVE}", false},
        {"a separator", "{0F1E2D3C-4B5A-6978-8796-A5B4C3/2E1F0}", false},
        {"a drive separator", "{0F1E2D3C-4B5A-6978-8796-A5B4C3\\2E1F0}", false},
        {"a NUL inside", std::string("{0F1E2D3C-4B5A-6978-8796-A5B4C3\0" "2E1F0}", 38), false},
        {"a NUL after it", sound + std::string(1, '\0'), false},
        {"a line break after it", sound + "\r\n", false},
    };
    for (const TCase& c : cases)
        EXPECT_EQ(IsCertificateId(c.Text), c.Expected) << c.Name;
}

TEST(CertificateId, ADamagedIdNamesItsFile)
{
    // The path given here is the one the error message quotes back.
    const std::unique_ptr<TRequestFile> storage = TRequestFile::CreateEmpty("/data/STORAGE.7.DAT");
    EXPECT_NO_THROW(CheckCertificateId(*storage, "{0F1E2D3C-4B5A-6978-8796-A5B4C3D2E1F0}"));
    try {
        // The explicit length of 10 keeps the NUL and the line feed that follow "../CHAVE".
        CheckCertificateId(*storage, std::string("../CHAVE\0\n", 10));
        FAIL() << "a path passed for an id";
    } catch (const EInvalidCertificateId& e) {
        EXPECT_STREQ(e.ClassName(), "EInvalidCertificateId");
        // Unprintable bytes show as \x escapes with two upper-case hex digits, so the NUL becomes
        // \x00 and the line feed \x0A.
        EXPECT_EQ(e.Message(),
                  "The data file \"/data/STORAGE.7.DAT\" is damaged: \"../CHAVE\\x00\\x0A\" is not a certificate id.");
    }
    // However long, the message shows only the id's start.
    try {
        // The id here is 100000 dots, yet the check below expects a message under 200 characters.
        CheckCertificateId(*storage, std::string(100000, '.'));
        FAIL() << "dots passed for an id";
    } catch (const EInvalidCertificateId& e) {
        EXPECT_LT(e.Message().size(), 200u);
    }
}
