/*
 * Normalizes an entity's registration fields: the setters left-pad the registration number to 14
 * characters and one-character codes to two, CopyFields routes those fields through them, and
 * GetMediaUserString joins them into the key-file identity.
 */
#include "UserData.h"

namespace {

std::string PadTwoDigitCode(const std::string& s)
{
    // Only a single character is padded: "1" becomes "01", while "" and "123" stay as given.
    return s.size() == 1 ? "0" + s : s;
}

}  // namespace

void TUserData::SetInscricao(const std::string& s)
{
    Inscricao = s.size() < 14 ? std::string(14 - s.size(), '0') + s : s;
}

void TUserData::SetProfile(const std::string& s)
{
    Profile = PadTwoDigitCode(s);
}

void TUserData::SetTipoInscricao(const std::string& s)
{
    Tipo_Inscricao = PadTwoDigitCode(s);
}

void TUserData::CopyFields(const TUserData& source)
{
    Bairro = source.Bairro;
    CEP = source.CEP;
    Cidade = source.Cidade;
    Email = source.Email;
    Endereco = source.Endereco;
    SetInscricao(source.Inscricao);
    SetProfile(source.Profile);
    Razao = source.Razao;
    Extra = source.Extra;
    Telefone = source.Telefone;
    SetTipoInscricao(source.Tipo_Inscricao);
    UF = source.UF;
}

std::string TUserData::GetMediaUserString() const
{
    return Tipo_Inscricao + Inscricao + "000000" + Profile + Extra + std::string(6, '\0');
}
