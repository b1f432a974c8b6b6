// Handlers of the main window whose work is not built yet. Their actions
// exist with their captions, shortcuts and enabled states, and running one
// does nothing.
#include "MainCli.h"

void TForm1::FileBackupExecute() {}      // goes when the backup is built
