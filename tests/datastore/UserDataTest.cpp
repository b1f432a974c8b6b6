/*
 * Tests TUserData, the record of one entity. The setters left-pad the registration number and the
 * two codes with zeros. CopyFields copies and pads the text fields but keeps the target's own
 * Number and Responsaveis list. GetMediaUserString packs type, number, profile and Extra into a
 * fixed layout.
 */
#include "UserData.h"

#include <gtest/gtest.h>

namespace {

TEST(UserData, SettersPadTheCodes)
{
    struct Case {
        std::string in, inscricao, code;
    };
    // Inscricao pads to 14 digits and the codes to 2, and longer input is never cut. An empty code
    // stays empty, while an empty Inscricao becomes fourteen zeros.
    const Case cases[] = {
        {"", "00000000000000", ""},
        {"1", "00000000000001", "01"},
        {"01", "00000000000001", "01"},
        {"102030405067", "00102030405067", "102030405067"},
        {"98765432000198", "98765432000198", "98765432000198"},
        {"123456789012345", "123456789012345", "123456789012345"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.in);
        TUserData user;
        user.SetInscricao(c.in);
        user.SetProfile(c.in);
        user.SetTipoInscricao(c.in);
        EXPECT_EQ(user.Inscricao, c.inscricao);
        EXPECT_EQ(user.Profile, c.code);
        EXPECT_EQ(user.Tipo_Inscricao, c.code);
    }
}

TEST(UserData, NewRecordIsEmpty)
{
    TUserData user;
    EXPECT_EQ(user.Razao, "");
    EXPECT_EQ(user.Inscricao, "");
    // Responsaveis is an owning pointer and starts out null.
    EXPECT_EQ(user.Responsaveis, nullptr);
    EXPECT_EQ(user.Number, 0);
}

TEST(UserData, CopyFieldsNormalisesAndKeepsTargetsOwnParts)
{
    TUserData source;
    source.Bairro = "CENTRO";
    source.CEP = "01001000";
    source.Cidade = "SAO PAULO";
    source.Email = "a@b.c";
    source.Endereco = "RUA A 1";
    source.Inscricao = "102030405067";
    source.Profile = "1";
    source.Razao = "EMPRESA";
    source.Extra = "X";
    source.Telefone = "1133334444";
    source.Tipo_Inscricao = "2";
    source.UF = "SP";
    source.Responsaveis = std::make_unique<TStringList>(TStringList{"JOSE", "13579246828"});
    source.Number = 7;

    TUserData target;
    // Number and Responsaveis are set on the target to show that CopyFields leaves them alone.
    target.Number = 3;
    target.Responsaveis = std::make_unique<TStringList>(TStringList{"MARIA", "11111111111"});
    target.CopyFields(source);

    EXPECT_EQ(target.Bairro, "CENTRO");
    EXPECT_EQ(target.CEP, "01001000");
    EXPECT_EQ(target.Cidade, "SAO PAULO");
    EXPECT_EQ(target.Email, "a@b.c");
    EXPECT_EQ(target.Endereco, "RUA A 1");
    // Copying pads as the setters do: "102030405067" gains two zeros, and each one-digit code
    // gains one.
    EXPECT_EQ(target.Inscricao, "00102030405067");
    EXPECT_EQ(target.Profile, "01");
    EXPECT_EQ(target.Razao, "EMPRESA");
    EXPECT_EQ(target.Extra, "X");
    EXPECT_EQ(target.Telefone, "1133334444");
    EXPECT_EQ(target.Tipo_Inscricao, "02");
    EXPECT_EQ(target.UF, "SP");
    EXPECT_EQ(target.Number, 3);
    EXPECT_EQ(*target.Responsaveis, (TStringList{"MARIA", "11111111111"}));
}

TEST(UserData, MediaUserString)
{
    TUserData user;
    user.SetTipoInscricao("01");
    user.SetInscricao("98765432000198");
    user.SetProfile("01");
    const std::string text = user.GetMediaUserString();
    // Type 01 and the 14-digit number, six zeros, the profile, then six NUL bytes: 2 + 14 + 6 + 2
    // + 6 = 30 bytes.
    EXPECT_EQ(text, std::string("0198765432000198") + "000000" + "01" + std::string(6, '\0'));
    EXPECT_EQ(text.size(), 30u);

    user.Extra = "EX";
    // Extra goes between the profile and the NUL bytes and lengthens the string by its own size.
    EXPECT_EQ(user.GetMediaUserString(), std::string("0198765432000198") + "000000" + "01EX" + std::string(6, '\0'));
}

}  // namespace
