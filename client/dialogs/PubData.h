// The shared data module: it owns the one help viewer, which every window
// reaches through PublicData.
#pragma once

#include <QObject>

class THelp;

class TPublicData : public QObject {
    Q_OBJECT

public:
    explicit TPublicData(QObject* owner = nullptr);
    ~TPublicData() override;

    THelp* HelpWin;

private:
    void DataModuleCreate();
};

// The instance the main routine created; nullptr before and after.
extern TPublicData* PublicData;
