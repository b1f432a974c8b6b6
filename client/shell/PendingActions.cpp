// Handlers of the main window whose work is not built yet. Their actions
// exist with their captions, shortcuts and enabled states, and running one
// does nothing.
#include "MainCli.h"

void TForm1::FileImportExecute() {}      // goes when the certificate import is built
void TForm1::FileExportExecute() {}      // goes when the certificate export is built
