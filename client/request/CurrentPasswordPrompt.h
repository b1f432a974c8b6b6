// The password dialog in its modes for a key file's current password: for
// the first certificate, as the signed request asks for it, or for a named
// one, as the authority's reply asks for each; and in its mode for changing
// the password, as the key diskette asks for it.
#pragma once

#include <memory>
#include <string>

#include "RequestWorkspace.h"

class QWidget;

std::unique_ptr<TCurrentPasswordPrompt> NewCurrentPasswordPrompt(QWidget* owner);
std::unique_ptr<TCurrentPasswordPrompt> NewCurrentPasswordPrompt(QWidget* owner, const std::string& certificateName);
std::unique_ptr<TChangePasswordPrompt> NewChangePasswordPrompt(QWidget* owner);
