// The restart program: shows its progress for about four and a half seconds,
// then starts the client again. It reads no argument and no setting.
#include <QApplication>

#include "QtTranslation.h"
#include "Reiniciar.h"

namespace {

// The program's own file version, in the block that ReadFileVersion finds.
__attribute__((used)) const char kVersionBlock[] = "VAFILEVERSION:1.0.0.29";

}  // namespace

int main(int argc, char** argv)
{
    QApplication application(argc, argv);
    // The box that says the client could not be started has Qt's own button.
    InstallQtTranslation(application);
    TfrmReiniciar frmReiniciar;
    frmReiniciar.show();
    application.exec();
    return 0;
}
