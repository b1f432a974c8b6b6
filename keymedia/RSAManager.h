// The binding to the cryptographic kit: its two libraries, loaded once from
// the program folder when the program starts and released when it ends, the
// kit's registry keys, which are deleted at both moments, and the exception
// family in which every kit failure is reported.
//
// Every kit operation follows the same rule, in this order: a library that
// failed to load at start fails the operation with EDLLLoadFail, whichever
// library it needs; then every export the operation calls itself is looked
// up by name, afresh at every call, and a missing one fails it with
// EFunctionLoadFail; only then are the operation's own preconditions tested
// and the kit called. KitExport<> below does the first two steps.
#pragma once

#include <array>
#include <cstdint>
#include <exception>
#include <string>

#include "PxKit.h"
#include "SysUtils.h"

DECLARE_EXCEPTION(ERSAMediaException, Exception);
DECLARE_EXCEPTION(EDLLLoadFail, ERSAMediaException);
DECLARE_EXCEPTION(EFunctionLoadFail, ERSAMediaException);
DECLARE_EXCEPTION(ERSARandomSeed, ERSAMediaException);
DECLARE_EXCEPTION(ERSAUser, ERSAMediaException);
DECLARE_EXCEPTION(ERSAMemoryAlloc, ERSAMediaException);
DECLARE_EXCEPTION(ERSAMediaNotOpened, ERSAMediaException);
DECLARE_EXCEPTION(ERSAMediaOn, ERSAMediaException);
DECLARE_EXCEPTION(ERSAMediaFormat, ERSAMediaException);
DECLARE_EXCEPTION(ERSAMediaOff, ERSAMediaException);
DECLARE_EXCEPTION(ERSAMediaCreation, ERSAMediaException);
DECLARE_EXCEPTION(ERSAMediaAccess, ERSAMediaException);
DECLARE_EXCEPTION(ERSASign, ERSAMediaException);
DECLARE_EXCEPTION(ERSAChangeKey, ERSAMediaException);
DECLARE_EXCEPTION(ERSAInvalidArgument, ERSAMediaException);
DECLARE_EXCEPTION(ERSAPutCertificate, ERSAMediaException);
DECLARE_EXCEPTION(ERSAUpdateId, ERSAMediaException);

// String-table ids of the family's messages.
enum : int {
    sKitMediaOn = 65232,
    sKitMediaFormat = 65233,
    sKitMediaCreation = 65234,
    sKitMediaOff = 65235,
    sKitMediaAccess = 65236,
    sKitUser = 65237,
    sKitMediaNotOpened = 65238,
    sKitSign = 65239,
    sKitChangeKey = 65240,
    sKitInvalidArgument = 65241,
    sKitPutCertificate = 65242,
    sKitReadId = 65243,
    sKitUpdateId = 65244,
    sKitWrongPassword = 65245,
    sKitNotice = 65246,
    sKitDLLLoadFail = 65261,
    sKitFunctionLoadFail = 65262,
    sKitRandomSeed = 65263,
};

// The three message forms: the text alone; the text and "(k)" with no blank
// between them; the text, one blank and "(k)". k is the kit's result in
// decimal.
std::string KitText(int id);
std::string KitCodeText(int id, int32_t code);
std::string KitSpacedCodeText(int id, int32_t code);
// "<class name>: <message>" of an error caught while the kit worked.
std::string CaughtErrorText(const std::exception& error);

// The kit's settings keys under HKEY_CURRENT_USER, in the order in which
// they are deleted (subkeys before the key above them).
extern const std::array<const char*, 13> KitRegistryKeys;

// Deletes every key of KitRegistryKeys with all it holds. A key that does
// not exist, or cannot be deleted, is passed over; this never raises.
void DeleteKitRegistryKeys();

// Start and end of the binding; main calls them around everything else, the
// start before the main window exists and the end after it is gone (its
// shut-down still fingerprints the storage files through the kit). The start
// deletes the registry keys and loads both libraries from the folder
// (ProgramFolder() when none is given); a failure is only remembered, and
// shows on the first kit operation. The end releases the libraries and
// deletes the keys again. Starting again after an end binds afresh, to
// another folder if need be.
void RSAManagerInitialize();
void RSAManagerInitialize(const std::string& programFolder);
void RSAManagerFinalize();

// The window the seed export may attach to; there is none until the client
// sets its main window here.
void SetKitWindowHandle(void* window);
void* KitWindowHandle();

enum class TKitLibrary { Media, Rsa };

// The first two steps of the rule for one export: EDLLLoadFail when a
// library failed to load at start, EFunctionLoadFail when the export is
// missing. Never caches the address.
void* KitSymbol(TKitLibrary library, const char* name);

template <typename Function>
Function KitExport(TKitLibrary library, const char* name)
{
    return reinterpret_cast<Function>(KitSymbol(library, name));
}
