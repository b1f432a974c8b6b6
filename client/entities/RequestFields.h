// What the entity form holds, apart from its widgets: the selections, the
// texts of the edits and the persons responsible, how a record is loaded into
// them and filled from them, the checks of the OK button in their order, and
// the key filters of the edits. The form only moves its widgets' contents in
// and out of here.
#pragma once

#include <array>
#include <functional>
#include <string>
#include <vector>

class TDialog;
class TIdRules;
class TUserData;
class TUsersData;

// What a field lets in. Each character typed, pasted, dropped or composed
// passes the field's filter: kept, changed, or dropped.
enum class TKeyFilter {
    Numeric,  // digits
    Alfa,     // letters (small ones become capitals), digits and the space
    All,      // letters as above, the space, punctuation, digits and "@"
    Mail,     // every printable character of Windows-1252, the data files' character set
    None,
};

// The character that a typed key becomes, or 0 when nothing is inserted.
// Backspace (8) and 127 pass, as the edits' own editing keys.
char FilterKey(TKeyFilter filter, char key);
// Text entering a field in one piece: every character through FilterKey;
// the editing keys insert nothing here.
std::string FilterText(TKeyFilter filter, const std::string& text);

// The page of the form to bring forward after a check.
enum TRequestPage : int { rpNone = -1, rpIdentification = 0, rpAddress = 1, rpPersons = 2 };

// The profile codes by list entry; the list itself shows only the first.
extern const std::array<const char*, 4> ProfileCodes;
// The string-table ids of the state codes, in the order of the list.
extern const std::array<int, 27> UFMessageIds;

struct TRespRow {
    std::string Number;  // display only
    std::string Name;
    std::string Cpf;
};

// The result of the OK button's checks.
struct TRequestCheck {
    bool Accepted = false;
    TRequestPage Page = rpNone;  // the page to activate, if any
    bool FocusId = false;        // the number edit takes the focus
};

class TRequestFields {
public:
    static constexpr int NoEntry = -1;
    static constexpr int ProfileEntries = 1;
    static constexpr int TypeCnpj = 0;
    static constexpr int TypeCei = 1;

    int ProfileIndex = 0;
    int TypeIndex = TypeCnpj;
    std::string Id;
    std::string Name;
    std::string Phone;
    std::string Address;
    std::string Locale;
    std::string City;
    std::string Zip;
    int UFIndex = NoEntry;
    std::string Mail;
    std::vector<TRespRow> Rows;
    // The number given to the last row added.
    int RespCounter = 0;

    // The controls as the record gives them.
    void Load(const TUserData& data);
    // Copies the fields into the record through its setters; the persons list
    // is replaced as a whole.
    void Fill(TUserData& data) const;

    // A person with this CPF is already listed: message 65100, and false.
    bool AddPerson(const std::string& name, const std::string& cpf);
    // Row 0-based, NoEntry when none is selected (message 65102, false).
    bool RemovePerson(int row);

    // The checks of the OK button, in order; a failed one shows its message.
    // The number gets its zeros in front from the fourth check on, also when
    // a later one stops, and showId is handed it at once, so that the user
    // reads in the edit the number that the checks after it speak of.
    // editing is the record being edited or added, which the duplicate test
    // passes over; that test looks only at a number the record does not hold
    // already (a new record holds none).
    TRequestCheck Check(const TIdRules& rules, const TUsersData* users, const TUserData* editing, TDialog& dlg,
                        const std::function<void(const std::string&)>& showId = {});
};

// The CPF edit when it loses the focus: zeros in front up to 11 characters.
std::string PadCpf(const std::string& cpf);

// The number as the check of its type wants it: a CEI is kept with two zeros
// in front of its 12 digits in the records, and those are passed over here.
std::string SignificantInscricao(const std::string& number, int typeIndex);

// True when a live entity other than `except` has this registration number,
// compared in the stored form (14 characters).
bool InscricaoTaken(const TUsersData& users, const std::string& number, const TUserData* except);
