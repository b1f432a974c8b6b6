// The backup window's view of the main window: its entity list, its program
// folder, its SkipEntitySave, the restart flag and its Close.
#pragma once

#include <memory>

class TBackupWorkspace;
class TForm1;

std::unique_ptr<TBackupWorkspace> NewMainBackupWorkspace(TForm1& form);
