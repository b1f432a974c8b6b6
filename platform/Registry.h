// The per-user settings store that stands in for HKEY_CURRENT_USER. Keys are
// folders and values are small files in a store of our own under the user's
// configuration folder ($XDG_CONFIG_HOME, or ~/.config, then
// "VelsoraAmbivar/registry/HKEY_CURRENT_USER").
//
// Key paths use "\" between names, as in "Software\Ostrel\Kovacrypt". A path
// that starts with "\" starts at HKEY_CURRENT_USER; any other path starts at
// the open key, or at HKEY_CURRENT_USER when none is open. Names compare
// without regard to ASCII case. A name must not be empty, start with ".",
// or hold "/" or a NUL, so no key path can ever point outside the store; a
// path that breaks the rule names no key (OpenKey, KeyExists and DeleteKey
// give false for it).
#pragma once

#include <string>
#include <vector>

#include "SysUtils.h"

DECLARE_EXCEPTION(ERegistryException, Exception);

class TRegistry {
public:
    TRegistry() = default;

    // Opens the key, creating it and every missing key above it when
    // canCreate is set. False when the key is missing (and not created) or
    // the path is not valid; the open key is then unchanged.
    bool OpenKey(const std::string& key, bool canCreate);
    void CloseKey();
    bool HasCurrentKey() const { return FOpen; }
    // The open key's path from HKEY_CURRENT_USER, e.g. "Software\Ostrel".
    std::string CurrentPath() const;

    bool KeyExists(const std::string& key) const;
    // Deletes the key with every key and value under it. False when it did
    // not exist, the path is not valid, or it could not be deleted.
    bool DeleteKey(const std::string& key);

    // Values of the open key. Writing without an open key, or failing to
    // write, raises ERegistryException; reading a missing value gives "".
    bool ValueExists(const std::string& name) const;
    void WriteString(const std::string& name, const std::string& value);
    std::string ReadString(const std::string& name) const;

private:
    bool Resolve(const std::string& key, std::vector<std::string>& names) const;
    std::string ValueFile(const std::string& name) const;

    std::vector<std::string> FCurrent;
    bool FOpen = false;
};

// The folder that holds the store (by default <config>/VelsoraAmbivar/registry).
std::string RegistryRoot();
// Tests point the store at a temporary folder; an empty folder restores the default.
void SetRegistryRoot(const std::string& folder);
