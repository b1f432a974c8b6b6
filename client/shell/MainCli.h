// The client's main window and the state its actions share: the entity file,
// the entity list, the per-entity list views and the current storage file,
// entity and view, which live from start-up to shut-down.
//
// On the left a task panel names the next step of the active entity's
// certificate life cycle, with a link that runs that step; on the right a box
// chooses the active entity, above that entity's certificates. Every command
// is one of seventeen actions reached through the menus, the certificates'
// context menu, shortcut keys and the task panel's links.
#pragma once

#include <array>
#include <cstdint>
#include <exception>
#include <memory>
#include <string>

#include <QMainWindow>

#include "ActionState.h"
#include "ListItem.h"
#include "Prompts.h"

class QAction;
class QComboBox;
class QFrame;
class QLabel;
class QMenu;
class QVBoxLayout;
class TDialog;
class THtmlView;
class TRequestFile;
class TUserData;
class TUsersData;
class TViews;

// The shared state. Nothing here is a copy: CurrentStorage, CurrentUser and
// CurrentView point into Users and Views and are cleared when the entity
// they name is removed.
extern TRequestFile* EntityFile;
extern TUsersData* Users;
extern TViews* Views;
extern TRequestFile* CurrentStorage;
extern TUserData* CurrentUser;
extern TCustomView* CurrentView;

class TForm1;
extern TForm1* Form1;

// Makes the window's pictures available; the window calls it itself.
void LoadShellResources();

// How a start that cannot go on says so, before or while the main window
// opens the data files: message 65231 followed by the error's class and text.
void ShowStartupFailure(const std::exception& error);

class TForm1 : public QMainWindow {
    Q_OBJECT

public:
    // Builds the window and runs the start-up: opens the data files, builds
    // the entity list and its views and shows the active entity. When the
    // data files cannot be opened, StartupFailed is set and the window must
    // not be shown.
    explicit TForm1(QWidget* parent = nullptr);
    // Unless start-up failed or a restore asked to keep the files as
    // restored, fingerprints and saves every storage file and saves the
    // entity file; then frees the views, the entity list and the entity file.
    ~TForm1() override;

    // Any value other than 0 makes the shut-down write no data file.
    int32_t SkipEntitySave = 0;
    bool StartupFailed = false;
    // The program folder, with its trailing "/".
    std::string ExeDir;
    std::string AgreementFile;

    // Components several actions use.
    QFrame* Panel1 = nullptr;
    THtmlView* Tip = nullptr;
    QFrame* panWork = nullptr;
    QFrame* Panel2 = nullptr;
    QLabel* Label1 = nullptr;
    QComboBox* cbxEntity = nullptr;
    QMenu* PopupMenu = nullptr;
    TCertificateImages ImageList1;
    std::array<QIcon, 10> ImageList2;
    TOpenDialog OpenFile;
    TSaveDialog SaveFile;
    TDialog* Dlg = nullptr;

    QAction* FileNew = nullptr;
    QAction* FileRemove = nullptr;
    QAction* FileRename = nullptr;
    QAction* FileDisk = nullptr;
    QAction* FileBackup = nullptr;
    QAction* FileImport = nullptr;
    QAction* FileExport = nullptr;
    QAction* FileDeal = nullptr;
    QAction* FileExit = nullptr;
    QAction* RequestAdd = nullptr;
    QAction* RequestFill = nullptr;
    QAction* RequestRemove = nullptr;
    QAction* RequestSend = nullptr;
    QAction* RequestReceive = nullptr;
    QAction* HelpTopics = nullptr;
    QAction* HelpHow = nullptr;
    QAction* HelpAbout = nullptr;

    QAction* GovernedAction(TGovernedAction action) const;

    // Sets the enabled state of the eleven governed actions from the entity
    // list and CurrentStorage.
    void ApplyActionStates();
    // Chooses the task page for the active entity and shows it.
    void UpdateTaskPanel();
    // The string-table id of the page shown.
    int TaskPage() const { return FTaskPage; }
    bool AllCertificatesSigned() const;
    // Rebuilds the entity box, sets CurrentUser to the active entity, the
    // caption and every view's hint, then applies the action states to
    // CurrentStorage as the caller left it and updates the task panel.
    void RefreshEntities();
    // Adds an item for the certificate to CurrentView, with the signed image
    // when CurrentStorage marks it signed; nothing for an empty id or caption.
    void AddCertificateItem(const std::string& id, const std::string& caption);

    // A link of the task panel: runs the named step's handler directly,
    // whatever the state of its action.
    void TipHotSpotClick(const std::string& target);
    // The user chose an entity in the entity box.
    void cbxEntityChange();

    // The actions' handlers.
    virtual void FileNewExecute();
    virtual void FileRemoveExecute();
    virtual void FileRenameExecute();
    virtual void FileDiskExecute();
    virtual void FileBackupExecute();
    virtual void FileImportExecute();
    virtual void FileExportExecute();
    virtual void FileDealExecute();
    virtual void FileExitExecute();
    virtual void RequestAddExecute();
    virtual void RequestFillExecute();
    virtual void RequestRemoveExecute();
    virtual void RequestSendExecute();
    virtual void RequestReceiveExecute();
    virtual void HelpTopicsExecute();
    virtual void HelpHowExecute();
    virtual void HelpAboutExecute();
    // The end of an in-place edit of a certificate's caption.
    virtual void ViewEdited(TCustomView* view, TCustomItem* item, std::string& text);

    // Removes the item's certificate from CurrentStorage and CurrentView,
    // after asking when confirm is true; the MasterKey passes to the oldest
    // certificate left.
    void RemoveCertificate(TCustomItem* item, bool confirm);
    // Room for one more certificate in CurrentStorage.
    bool CanAddCertificate();
    // Fills the record from CurrentStorage's request data.
    void LoadUserDataFromStorage(TUserData* user);

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void BuildWindow();
    QAction* MakeAction(const char* name, int caption, int image);
    void BuildMenus();
    void FormCreate();
    void FormDestroy();
    void FailStartup(const std::string& classAndText);
    // Raises the error the active entity's save would raise when the program
    // folder or that storage file cannot take it (ReplaceCheck.h).
    void CheckActiveStorageReplaceable();
    void FillEntityBox();
    void FillView(int position);
    void SetActiveCaption();
    void ForgetRemovedEntity(int position, TCustomView* view);
    void SaveDataFiles();

    QVBoxLayout* FViewLayout = nullptr;
    int FTaskPage = 0;
};
