#include "PubData.h"

#include "Help.h"
#include "ProgramFolder.h"
#include "Prompts.h"

TPublicData* PublicData = nullptr;

TPublicData::TPublicData(QObject* owner) : QObject(owner), HelpWin(new THelp(this))
{
    HelpWin->SetHeight(508);
    HelpWin->SetWidth(422);
    HelpWin->SetTopMost(false);
    PublicData = this;
    DataModuleCreate();
}

TPublicData::~TPublicData()
{
    if (PublicData == this)
        PublicData = nullptr;
}

void TPublicData::DataModuleCreate()
{
    // An archive that cannot be read is reported like any failure and leaves
    // the help on its not-found page; the program starts all the same.
    try {
        HelpWin->SetFileName(ProgramFolder() + "HELP.DAT");
    } catch (const std::exception& e) {
        ShowException(e);
    }
    HelpWin->SetContents("index.htm");
}
