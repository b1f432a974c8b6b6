// The certification client.
#include "Application.h"
#include "MainRoutine.h"
#include "QtTranslation.h"
#include "RSAManager.h"

int main(int argc, char** argv)
{
    // The kit is bound before anything else and released only after the
    // main window is gone, whose shut-down fingerprints the storage files.
    RSAManagerInitialize();
    int exitCode = 0;
    {
        TApplication application(argc, argv);
        InstallQtTranslation(application);
        exitCode = RunMainRoutine(application);
    }
    RSAManagerFinalize();
    return exitCode;
}
