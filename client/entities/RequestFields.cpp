/*
 * Holds the request form's field values, converts them to and from an entity record, and checks
 * them before a request is accepted. Load fills the fields from a record, turning its profile
 * code, type text and state name into box indices, and Fill writes them back. The persons list is
 * kept as numbered rows, alternating name and CPF in the record. Check runs its tests in a fixed
 * order (address, other fields, persons, number rule, duplicate number) and stops at the first one
 * that fails, showing a message.
 */
#include "RequestFields.h"

#include <cstdlib>

#include "Ansi.h"
#include "Dialog.h"
#include "IdRules.h"
#include "Prompts.h"
#include "StringTable.h"
#include "UserData.h"
#include "UsersData.h"

// The profile box's codes; an entry's index in the box is its position here.
const std::array<const char*, 4> ProfileCodes = {"01", "02", "96", "99"};

// String ids of the state names, in the state box's order; the ids do not run in one sequence, so
// an index maps to its name only through this table.
const std::array<int, 27> UFMessageIds = {
    65147, 65148, 65149, 65150, 65151,                                    // AC AL AM AP BA
    65120, 65121, 65122, 65123, 65124, 65125, 65126, 65127, 65128, 65129,  // CE .. PB
    65130, 65131, 65132, 65133, 65134, 65135,                              // PE .. RO
    65104, 65105, 65106, 65107, 65108, 65109,                              // RR .. TO
};

namespace {

// sTypeCnpj is the first type name; Check adds TypeIndex to it to get the selected type's name.
enum : int {
    sDuplicateInscricao = 65096,
    sAddressIncomplete = 65097,
    sFieldsIncomplete = 65098,
    sNoPersons = 65099,
    sPersonListed = 65100,
    sDoubtfulNumber = 65101,
    sSelectPerson = 65102,
    sTypeCnpj = 65145,
};

bool IsLower(char c) { return c >= 'a' && c <= 'z'; }
bool IsUpper(char c) { return c >= 'A' && c <= 'Z'; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Each "%s" in turn takes the next argument.
std::string FormatS(const std::string& pattern, const std::vector<std::string>& args)
{
    std::string out;
    std::size_t next = 0;
    for (std::size_t i = 0; i < pattern.size(); ++i) {
        // A "%s" with no argument left is copied as it stands, as is a "%" not followed by "s":
        // "%s e %s" with {"A"} gives "A e %s".
        if (pattern[i] == '%' && i + 1 < pattern.size() && pattern[i + 1] == 's' && next < args.size()) {
            out += args[next++];
            ++i;
        } else {
            out += pattern[i];
        }
    }
    return out;
}

// Only a..z are raised to capitals, so accented letters must match exactly; texts of different
// length never match.
bool EqualsIgnoringAsciiCase(const std::string& a, const std::string& b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (IsLower(x)) x = static_cast<char>(x - 'a' + 'A');
        if (IsLower(y)) y = static_cast<char>(y - 'a' + 'A');
        if (x != y)
            return false;
    }
    return true;
}

}  // namespace

char FilterKey(TKeyFilter filter, char key)
{
    // Backspace and delete always pass, so that editing keys keep working in every filter; 0 means
    // the key is dropped.
    if (key == 8 || key == 127)
        return key;
    switch (filter) {
    case TKeyFilter::Numeric:
        return IsDigit(key) ? key : 0;
    case TKeyFilter::Alfa:
        if (IsLower(key))
            return static_cast<char>(key - 'a' + 'A');
        return (IsUpper(key) || IsDigit(key) || key == ' ') ? key : 0;
    case TKeyFilter::All:
        if (IsLower(key))
            return static_cast<char>(key - 'a' + 'A');
        // ' '..'@' takes in digits, space and most punctuation; with the capitals and raised
        // lowercase, "a-1" gives "A-1", while '~' and bytes above 127 are dropped.
        return (IsUpper(key) || (key >= ' ' && key <= '@')) ? key : 0;
    case TKeyFilter::Mail: {
        // Whatever the data files' character set prints, accented letters
        // included, as in the other free texts; no control character.
        const char32_t c = AnsiToChar(static_cast<unsigned char>(key));
        // The range is tested on the Unicode value the byte maps to, so C0 and C1 control
        // characters are dropped and accented letters kept.
        return (c >= U' ' && (c < 0x7F || c > 0x9F)) ? key : 0;
    }
    case TKeyFilter::None:
        return key;
    }
    return 0;
}

std::string FilterText(TKeyFilter filter, const std::string& text)
{
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        // Unlike FilterKey, backspace and delete are dropped here, since in a stored text they are
        // characters, not edits.
        if (c == 8 || c == 127)
            continue;
        const char kept = FilterKey(filter, c);
        if (kept != 0)
            out += kept;
    }
    return out;
}

std::string PadCpf(const std::string& cpf)
{
    return ZeroPadLeft(cpf, 11);
}

std::string SignificantInscricao(const std::string& number, int typeIndex)
{
    // A CEI held in 14 digits with two leading zeros is checked by its 12 significant digits:
    // "00123456789012" becomes "123456789012".
    if (typeIndex == TRequestFields::TypeCei && number.size() == 14 && number.compare(0, 2, "00") == 0)
        return number.substr(2);
    return number;
}

bool InscricaoTaken(const TUsersData& users, const std::string& number, const TUserData* except)
{
    // Stored numbers are 14 digits padded with zeros, so "123" matches "00000000000123"; except
    // skips the record being edited, by address.
    const std::string stored = ZeroPadLeft(number, 14);
    for (int position = 1; position <= users.Count(); ++position) {
        const TUserData* user = users.GetUser(position);
        if (user != except && user->Inscricao == stored)
            return true;
    }
    return false;
}

void TRequestFields::Load(const TUserData& data)
{
    for (std::size_t entry = 0; entry < ProfileCodes.size(); ++entry) {
        if (data.Profile == ProfileCodes[entry]) {
            // A code past the box's entries gives NoEntry; an unknown code leaves ProfileIndex as
            // it was.
            ProfileIndex = static_cast<int>(entry) < ProfileEntries ? static_cast<int>(entry) : NoEntry;
            break;
        }
    }

    const std::string& type = data.Tipo_Inscricao;
    char* end = nullptr;
    // Only "1" or "2" give index 0 or 1; an empty text, "1a" or "3" give NoEntry.
    const long value = type.empty() ? 0 : std::strtol(type.c_str(), &end, 10);
    const bool isNumber = !type.empty() && end != nullptr && *end == '\0';
    TypeIndex = (isNumber && value >= 1 && value <= 2) ? static_cast<int>(value - 1) : NoEntry;

    Id = data.Inscricao;
    Name = data.Razao;
    Phone = data.Telefone;
    Address = data.Endereco;
    Locale = data.Bairro;
    City = data.Cidade;
    Zip = data.CEP;
    // A state name that matches none leaves UFIndex as it was.
    for (std::size_t entry = 0; entry < UFMessageIds.size(); ++entry) {
        if (EqualsIgnoringAsciiCase(LoadStr(UFMessageIds[entry]), data.UF)) {
            UFIndex = static_cast<int>(entry);
            break;
        }
    }
    Mail = data.Email;

    // The list alternates name and CPF; an odd last entry is left out of the rows and of the
    // counter.
    const std::size_t entries = data.Responsaveis ? data.Responsaveis->size() : 0;
    RespCounter = static_cast<int>(entries / 2);
    Rows.clear();
    for (std::size_t k = 0; k + 1 < entries; k += 2)
        Rows.push_back({std::to_string(k / 2 + 1), (*data.Responsaveis)[k], (*data.Responsaveis)[k + 1]});
}

void TRequestFields::Fill(TUserData& data) const
{
    // Only the first profile entry is written; any other selection leaves the record's profile
    // unchanged.
    if (ProfileIndex == 0)
        data.SetProfile(ProfileCodes[0]);
    data.Bairro = Locale;
    data.CEP = Zip;
    data.Cidade = City;
    data.Email = Mail;
    data.Endereco = Address;
    data.SetInscricao(Id);
    data.Razao = Name;
    data.Telefone = Phone;
    data.SetTipoInscricao(std::to_string(TypeIndex + 1));
    // With no state selected, UF is stored empty.
    data.UF = UFIndex >= 0 ? LoadStr(UFMessageIds[static_cast<std::size_t>(UFIndex)]) : std::string();
    if (!data.Responsaveis)
        data.Responsaveis = std::make_unique<TStringList>();
    data.Responsaveis->clear();
    for (const TRespRow& row : Rows) {
        data.Responsaveis->push_back(row.Name);
        data.Responsaveis->push_back(row.Cpf);
    }
}

bool TRequestFields::AddPerson(const std::string& name, const std::string& cpf)
{
    for (const TRespRow& row : Rows) {
        // CPFs are compared as exact text, so "123" and "00000000123" count as different persons.
        if (row.Cpf == cpf) {
            ShowMessage(LoadStr(sPersonListed));
            return false;
        }
    }
    ++RespCounter;
    Rows.push_back({std::to_string(RespCounter), name, cpf});
    return true;
}

bool TRequestFields::RemovePerson(int row)
{
    if (row < 0 || row >= static_cast<int>(Rows.size())) {
        ShowMessage(LoadStr(sSelectPerson));
        return false;
    }
    Rows.erase(Rows.begin() + row);
    --RespCounter;
    return true;
}

TRequestCheck TRequestFields::Check(const TIdRules& rules, const TUsersData* users, const TUserData* editing,
                                    TDialog& dlg, const std::function<void(const std::string&)>& showId)
{
    TRequestCheck result;
    // Result starts not accepted; Page, when set, names the page to bring forward.
    if (Address.empty() || City.empty() || Zip.empty() || UFIndex < 0) {
        ShowMessage(LoadStr(sAddressIncomplete));
        return result;
    }
    if (Id.empty() || Name.empty() || Phone.empty() || ProfileIndex < 0 || TypeIndex < 0) {
        ShowMessage(LoadStr(sFieldsIncomplete));
        return result;
    }
    if (Rows.empty()) {
        ShowMessage(LoadStr(sNoPersons));
        result.Page = rpPersons;
        return result;
    }

    // A CEI is padded to 12 digits and the other type to 14, and the padded number stays in Id for
    // Fill and is shown through showId.
    Id = ZeroPadLeft(Id, TypeIndex == TypeCei ? 12 : 14);
    if (showId)
        showId(Id);

    // A number failing its type's rule only asks: Yes sends the user back to the number, and No
    // lets it through as typed.
    if (!rules.GetRule(TypeIndex)(SignificantInscricao(Id, TypeIndex))) {
        dlg.SetDialogButtons(dtYesNo);
        const std::string question = FormatS(LoadStr(sDoubtfulNumber), {Id, LoadStr(sTypeCnpj + TypeIndex)});
        if (dlg.Confirm(question) == mrYes) {
            result.Page = rpIdentification;
            result.FocusId = true;
            return result;
        }
    }

    // The entity box shows each entity by its number, so a number given to
    // an entity must not be another live entity's. A number the record
    // already had is let through: files from another installation, hand
    // edits and restored archives can hold two entities with one number, and
    // each of them must stay editable.
    const bool numberGiven = editing == nullptr || ZeroPadLeft(Id, 14) != editing->Inscricao;
    if (users != nullptr && numberGiven && InscricaoTaken(*users, Id, editing)) {
        ShowMessage(LoadStr(sDuplicateInscricao));
        return result;
    }

    result.Accepted = true;
    return result;
}
