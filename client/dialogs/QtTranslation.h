// Qt's own texts (the standard buttons of the questions, the file and print
// dialogs) in Brazilian Portuguese, beside the program's own Portuguese
// texts. Both programs install it right after the application is made.
#pragma once

#include <QString>

class QCoreApplication;

// Loads Qt's Brazilian Portuguese translation, "qtbase_pt_BR.qm", from the
// folder (Qt's own translations folder unless given) and installs it in the
// application, which keeps it. Without the file Qt speaks English, and false
// is returned. The program's own texts are not translated.
bool InstallQtTranslation(QCoreApplication& application, const QString& folder = QString());
