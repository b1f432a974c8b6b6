// One entity's registration record: its registration data and address, the
// persons responsible for it and its permanent entity number. The list of
// the live entities is TUsersData (UsersData.h).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "Classes.h"

class TUserData {
public:
    TUserData() = default;
    TUserData(const TUserData&) = delete;
    TUserData& operator=(const TUserData&) = delete;

    std::string Bairro;
    std::string CEP;
    std::string Cidade;
    std::string Email;
    std::string Endereco;
    std::string Inscricao;
    std::string Profile;
    std::string Razao;
    std::string Extra;
    std::string Telefone;
    std::string Tipo_Inscricao;
    std::string UF;
    // Name, CPF, name, CPF, ... for each person responsible; null until first filled.
    std::unique_ptr<TStringList> Responsaveis;
    int32_t Number = 0;
    // The entity file's section that holds this record ("Entity" + n), set
    // by the entity list when it loads or adds the record. A record loaded
    // without "Index" has Number 0 but still knows where it lives, so its
    // removal and its edits reach its own section. Empty for a record that
    // is not in the list.
    std::string Section;

    // The registration number always has 14 characters: a CEI's 12 digits
    // get two leading zeros. Longer texts are kept whole.
    void SetInscricao(const std::string& s);
    // The two-digit codes may reach us as one digit ("1" for "01").
    void SetProfile(const std::string& s);
    void SetTipoInscricao(const std::string& s);

    // Copies the registration data through the setters; the persons
    // responsible, the entity number and the section stay the target's own.
    void CopyFields(const TUserData& source);

    // The identity text written into every new key file: type, number,
    // "000000", profile, Extra and six NULs.
    std::string GetMediaUserString() const;
};
