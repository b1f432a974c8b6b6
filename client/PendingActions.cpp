// Handlers of the main window whose work comes with the certificate
// workflow, the agreement window and the backup. Until then their actions
// exist with their captions, shortcuts and enabled states, and running one
// does nothing. The part of the build that brings a group of handlers
// defines that group's switch on clientshell, and the empty ones here give
// way to it.
#include "MainCli.h"

#ifndef CLIENT_HAS_ENTITY_ACTIONS
void TForm1::RequestAddExecute() {}
void TForm1::RequestFillExecute() {}
void TForm1::RequestRemoveExecute() {}
#endif

#ifndef CLIENT_HAS_CERTIFICATE_ACTIONS
void TForm1::FileNewExecute() {}
void TForm1::FileRenameExecute() {}
void TForm1::FileRemoveExecute() {}
void TForm1::ViewEdited(TCustomView*, TCustomItem*, std::string&) {}
#endif

#ifndef CLIENT_HAS_REQUEST_SEND
void TForm1::RequestSendExecute() {}
#endif

#ifndef CLIENT_HAS_AGREEMENT
void TForm1::FileDealExecute() {}
#endif

#ifndef CLIENT_HAS_REPLY
void TForm1::RequestReceiveExecute() {}
#endif

#ifndef CLIENT_HAS_KEY_DISKETTE
void TForm1::FileDiskExecute() {}
#endif

#ifndef CLIENT_HAS_EXPORT_IMPORT
void TForm1::FileImportExecute() {}
void TForm1::FileExportExecute() {}
#endif

#ifndef CLIENT_HAS_BACKUP
void TForm1::FileBackupExecute() {}
#endif
