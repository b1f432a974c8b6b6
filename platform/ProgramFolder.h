// The program folder: the folder of the running executable, with a trailing
// "/". Data files, the kit's libraries and the help archive live there.
#pragma once

#include <string>

std::string ProgramFolder();

// Tests run the code against a temporary folder instead.
void SetProgramFolder(const std::string& folder);
