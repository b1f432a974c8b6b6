// The certification client.
#include "Application.h"
#include "MainRoutine.h"
#include "RSAManager.h"

int main(int argc, char** argv)
{
    // The kit is bound before anything else and released only after the
    // main window is gone, whose shut-down fingerprints the storage files.
    RSAManagerInitialize();
    int exitCode = 0;
    {
        TApplication application(argc, argv);
        exitCode = RunMainRoutine(application);
    }
    RSAManagerFinalize();
    return exitCode;
}
