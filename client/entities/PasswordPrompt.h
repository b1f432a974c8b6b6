// The password dialog in its mode for a key file being made, as the
// certificate creation asks for it.
#pragma once

#include <memory>

#include "Workspace.h"

class QWidget;

std::unique_ptr<TNewPasswordPrompt> NewProvisionalPasswordPrompt(QWidget* owner);
