// The password dialog in its mode for a key file's current password, as the
// signed request asks for it.
#pragma once

#include <memory>

#include "RequestWorkspace.h"

class QWidget;

std::unique_ptr<TCurrentPasswordPrompt> NewCurrentPasswordPrompt(QWidget* owner);
