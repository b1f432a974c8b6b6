#include "MainCli.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QScreen>
#include <QVBoxLayout>

#include <cerrno>
#include <optional>
#include <vector>
#include <sys/stat.h>

#include "About.h"
#include "AnsiText.h"
#include "Application.h"
#include "Dialog.h"
#include "Digests.h"
#include "EntityActions.h"
#include "Help.h"
#include "HtmlView.h"
#include "MainMenuBar.h"
#include "ProgramFolder.h"
#include "PubData.h"
#include "ReplaceCheck.h"
#include "Request.h"
#include "StringTable.h"
#include "TaskPanel.h"
#include "UsersData.h"
#include "Views.h"

TRequestFile* EntityFile = nullptr;
TUsersData* Users = nullptr;
TViews* Views = nullptr;
TRequestFile* CurrentStorage = nullptr;
TUserData* CurrentUser = nullptr;
TCustomView* CurrentView = nullptr;
TForm1* Form1 = nullptr;

namespace {

enum : int {
    sHelpTopics = 65152,
    sHelpHow = 65153,
    sHelpAbout = 65154,
    sMenuRequest = 65168,
    sMenuHelp = 65169,
    sFileNew = 65170,
    sFileRemove = 65171,
    sFileRename = 65172,
    sFileDisk = 65173,
    sFileDeal = 65174,
    sFileImport = 65176,
    sFileExport = 65177,
    sFileExit = 65178,
    sRequestAdd = 65179,
    sRequestFill = 65180,
    sRequestRemove = 65181,
    sRequestSend = 65182,
    sRequestReceive = 65183,
    sMenuFile = 65199,
};

// The window stands centred on the desktop, with or without entities.
void CentreOnDesktop(QWidget& window)
{
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        QRect frame = window.frameGeometry();
        frame.moveCenter(screen->availableGeometry().center());
        window.move(frame.topLeft());
    }
}

// A certificate's item: none without an id or a caption; the signed image
// when the storage file marks the certificate signed.
std::optional<TViewItem> CertificateItem(const TRequestFile* storage, const std::string& id,
                                         const std::string& caption)
{
    if (id.empty() || caption.empty())
        return std::nullopt;
    const bool isSigned = storage != nullptr && storage->ReadBoolean(id, "Signed", false);
    return TViewItem{id, caption, isSigned ? 1 : 0};
}

// "<class> - <text>" of whatever a start-up step raised.
std::string ClassAndText(const std::exception& e)
{
    if (const auto* own = dynamic_cast<const Exception*>(&e))
        return DescribeException(*own);
    return std::string("Exception - ") + e.what();
}

}  // namespace

// The window's pictures are compiled into the shell's static library, from
// which a program takes only what it refers to; without this call the
// linker leaves them out and every icon of the window stays empty.
void LoadShellResources()
{
    static const bool loaded = [] {
        Q_INIT_RESOURCE(shell);
        return true;
    }();
    (void)loaded;
}

TForm1::TForm1(QWidget* parent) : QMainWindow(parent)
{
    LoadShellResources();
    BuildWindow();
    FormCreate();
}

TForm1::~TForm1()
{
    FormDestroy();
}

QAction* TForm1::MakeAction(const char* name, int caption, int image)
{
    auto* action = new QAction(LoadQStr(caption), this);
    action->setObjectName(name);
    if (image >= 0)
        action->setIcon(ImageList2[static_cast<std::size_t>(image)]);
    return action;
}

void TForm1::BuildWindow()
{
    resize(640, 450);
    setWindowIcon(QIcon(":/shell/window.png"));
    ImageList1 = {QIcon(":/shell/cert-unsigned.png"), QIcon(":/shell/cert-signed.png")};
    const char* const menuImages[10] = {"new", "remove", "disk", "import", "export",
                                        "fill", "send", "receive", "topics", "how"};
    for (int i = 0; i < 10; ++i)
        ImageList2[static_cast<std::size_t>(i)] =
            QIcon(QString(":/shell/menu-%1-%2.png").arg(i).arg(menuImages[i]));

    auto* central = new QWidget(this);
    auto* row = new QHBoxLayout(central);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);

    Panel1 = new QFrame(central);
    Panel1->setObjectName("Panel1");
    Panel1->setFixedWidth(209);
    Panel1->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    auto* tipLayout = new QVBoxLayout(Panel1);
    tipLayout->setContentsMargins(1, 1, 1, 1);
    Tip = new THtmlView(Panel1);
    Tip->setObjectName("Tip");
    Tip->setFont(QFont("Arial", 9));
    Tip->setFrameStyle(QFrame::Box | QFrame::Plain);
    QPalette tipColours = Tip->palette();
    tipColours.setColor(QPalette::Base, tipColours.color(QPalette::Window));
    Tip->setPalette(tipColours);
    Tip->setTextInteractionFlags(Qt::TextBrowserInteraction);
    tipLayout->addWidget(Tip);
    connect(Tip, &THtmlView::HotSpotClick, this, [this](const QString& target, bool* handled) {
        // The panel never navigates: a link only runs its handler.
        if (handled != nullptr)
            *handled = true;
        const std::string step = ToAnsi(target);
        RunGuarded([this, &step] { TipHotSpotClick(step); });
    });
    row->addWidget(Panel1);

    panWork = new QFrame(central);
    panWork->setObjectName("panWork");
    panWork->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    FViewLayout = new QVBoxLayout(panWork);
    FViewLayout->setContentsMargins(1, 1, 1, 1);
    FViewLayout->setSpacing(0);
    Panel2 = new QFrame(panWork);
    Panel2->setObjectName("Panel2");
    Panel2->setFixedHeight(56);
    Label1 = new QLabel(QString::fromUtf8("Selecione uma Entidade"), Panel2);
    Label1->setObjectName("Label1");
    Label1->move(8, 3);
    cbxEntity = new QComboBox(Panel2);
    cbxEntity->setObjectName("cbxEntity");
    cbxEntity->setEditable(false);
    cbxEntity->setGeometry(8, 24, 401, cbxEntity->sizeHint().height());
    // Only the user's choice raises the change; a selection set from code does not.
    connect(cbxEntity, &QComboBox::activated, this, Guarded([this] { cbxEntityChange(); }));
    FViewLayout->addWidget(Panel2);
    // Keeps the room below the entity box while no view is shown.
    FViewLayout->addStretch(0);
    row->addWidget(panWork, 1);
    setCentralWidget(central);

    FileNew = MakeAction("FileNew", sFileNew, 0);
    FileRemove = MakeAction("FileRemove", sFileRemove, 1);
    FileRename = MakeAction("FileRename", sFileRename, -1);
    FileDisk = MakeAction("FileDisk", sFileDisk, 2);
    FileBackup = MakeAction("FileBackup", sBackupCaption, -1);
    FileImport = MakeAction("FileImport", sFileImport, 3);
    FileExport = MakeAction("FileExport", sFileExport, 4);
    FileDeal = MakeAction("FileDeal", sFileDeal, -1);
    FileExit = MakeAction("FileExit", sFileExit, -1);
    RequestAdd = MakeAction("RequestAdd", sRequestAdd, -1);
    RequestFill = MakeAction("RequestFill", sRequestFill, 5);
    RequestRemove = MakeAction("RequestRemove", sRequestRemove, -1);
    RequestSend = MakeAction("RequestSend", sRequestSend, 6);
    RequestReceive = MakeAction("RequestReceive", sRequestReceive, 7);
    HelpTopics = MakeAction("HelpTopics", sHelpTopics, 8);
    HelpHow = MakeAction("HelpHow", sHelpHow, 9);
    HelpAbout = MakeAction("HelpAbout", sHelpAbout, -1);

    FileNew->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_N));
    FileRemove->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Delete));
    FileDisk->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_D));
    FileBackup->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_B));
    FileImport->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_I));
    RequestAdd->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_E));
    RequestFill->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_P));
    HelpTopics->setShortcut(QKeySequence(Qt::Key_F1));
    // Ctrl+D belongs to FileDisk, the first entry that carries it; Remover
    // Entidade only shows it beside its caption and never receives it.
    RequestRemove->setText(RequestRemove->text() + "\t" +
                           QKeySequence(Qt::CTRL | Qt::Key_D).toString(QKeySequence::NativeText));
    // Import and export are kept out of the menus. An action the toolkit
    // hides can never be enabled, so these two stay shown and simply have
    // no menu entry; added to the window itself, the import keeps Ctrl+I.
    addAction(FileImport);
    addAction(FileExport);

    const std::pair<QAction*, void (TForm1::*)()> handlers[] = {
        {FileNew, &TForm1::FileNewExecute},           {FileRemove, &TForm1::FileRemoveExecute},
        {FileRename, &TForm1::FileRenameExecute},     {FileDisk, &TForm1::FileDiskExecute},
        {FileBackup, &TForm1::FileBackupExecute},     {FileImport, &TForm1::FileImportExecute},
        {FileExport, &TForm1::FileExportExecute},     {FileDeal, &TForm1::FileDealExecute},
        {FileExit, &TForm1::FileExitExecute},         {RequestAdd, &TForm1::RequestAddExecute},
        {RequestFill, &TForm1::RequestFillExecute},   {RequestRemove, &TForm1::RequestRemoveExecute},
        {RequestSend, &TForm1::RequestSendExecute},   {RequestReceive, &TForm1::RequestReceiveExecute},
        {HelpTopics, &TForm1::HelpTopicsExecute},     {HelpHow, &TForm1::HelpHowExecute},
        {HelpAbout, &TForm1::HelpAboutExecute},
    };
    // A failure a handler does not catch itself ends the action at the
    // handler and is shown there, before it can reach the toolkit's frames.
    for (const auto& [action, handler] : handlers)
        connect(action, &QAction::triggered, this, Guarded([this, handler = handler] { (this->*handler)(); }));

    BuildMenus();

    OpenFile.Title.clear();
    SaveFile.Title.clear();
    Dlg = new TDialog(this);
    Dlg->SetDialogButtons(dtOK);
    Dlg->DialogType = mtWarning;
    Dlg->EnableWarning = true;
    Dlg->ShowWarningMessage = false;
}

void TForm1::BuildMenus()
{
    setMenuBar(new TMainMenuBar(this));
    QMenu* file = menuBar()->addMenu(LoadQStr(sMenuFile));
    file->setObjectName("MenuFile");
    file->addActions({FileNew, FileRemove, FileRename, FileDisk});
    file->addSeparator();
    file->addAction(FileBackup);
    file->addSeparator();
    file->addAction(FileDeal);
    file->addSeparator();
    file->addAction(FileExit);

    QMenu* request = menuBar()->addMenu(LoadQStr(sMenuRequest));
    request->setObjectName("MenuRequest");
    request->addActions({RequestAdd, RequestFill, RequestRemove, RequestSend});
    request->addSeparator();
    request->addAction(RequestReceive);

    QMenu* help = menuBar()->addMenu(LoadQStr(sMenuHelp));
    help->setObjectName("MenuHelp");
    help->addActions({HelpTopics, HelpHow});
    help->addSeparator();
    help->addAction(HelpAbout);

    PopupMenu = new QMenu(this);
    PopupMenu->setObjectName("PopupMenu");
    PopupMenu->addAction(FileNew);
    PopupMenu->addSeparator();
    PopupMenu->addActions({FileRemove, FileRename});
    PopupMenu->addSeparator();
    PopupMenu->addAction(FileDisk);
}

QAction* TForm1::GovernedAction(TGovernedAction action) const
{
    switch (action) {
    case TGovernedAction::FileNew: return FileNew;
    case TGovernedAction::FileDeal: return FileDeal;
    case TGovernedAction::FileRemove: return FileRemove;
    case TGovernedAction::FileRename: return FileRename;
    case TGovernedAction::FileDisk: return FileDisk;
    case TGovernedAction::FileImport: return FileImport;
    case TGovernedAction::FileExport: return FileExport;
    case TGovernedAction::RequestFill: return RequestFill;
    case TGovernedAction::RequestRemove: return RequestRemove;
    case TGovernedAction::RequestSend: return RequestSend;
    case TGovernedAction::RequestReceive: return RequestReceive;
    }
    return nullptr;
}

namespace {

void ShowStartupFailureText(const std::string& classAndText)
{
    ShowMessage(LoadStr(sStartupDataError) + classAndText);
}

}  // namespace

void ShowStartupFailure(const std::exception& error)
{
    ShowStartupFailureText(ClassAndText(error));
}

void TForm1::FailStartup(const std::string& classAndText)
{
    ShowStartupFailureText(classAndText);
    StartupFailed = true;
}

void TForm1::FormCreate()
{
    ExeDir = ProgramFolder();
    AgreementFile.clear();
    SkipEntitySave = 0;
    StartupFailed = false;
    setWindowTitle(FromAnsi(ApplicationTitle()));
    Dlg->Caption = ApplicationTitle();

    try {
        const std::string entityPath = ExeDir + "ENTITY.DAT";
        // A folder in its place would read as no entity file at all, and
        // the save at the end could not put the file there: what the user
        // did meanwhile would be lost.
        struct stat info {};
        if (::stat(entityPath.c_str(), &info) == 0 && S_ISDIR(info.st_mode))
            throw EFOpenError("Cannot open file \"" + entityPath + "\". " + SysErrorMessage(EISDIR));
        EntityFile = new TRequestFile(entityPath);
    } catch (const std::exception& e) {
        FailStartup(ClassAndText(e));
        return;
    }
    try {
        Users = new TUsersData(*EntityFile, ExeDir);
    } catch (const std::exception& e) {
        // A storage file that stays locked is the same failure as an
        // unreadable entity file.
        FailStartup(ClassAndText(e));
        return;
    }

    TViewSettings settings;
    settings.Parent = panWork;
    settings.Layout = FViewLayout;
    settings.Images = &ImageList1;
    settings.PopupMenu = PopupMenu;
    settings.OnEdited = [this](TCustomView* view, TCustomItem* item, std::string& text) {
        ViewEdited(view, item, text);
    };
    settings.OnRemoving = [this](int position, TCustomView* view) { ForgetRemovedEntity(position, view); };
    Views = TViews::Create(std::move(settings), *Users).release();
    Users->SetViews(Views, &CurrentView);

    if (Users->Count() == 0) {
        for (TGovernedAction action : GovernedActions)
            GovernedAction(action)->setEnabled(false);
        CentreOnDesktop(*this);
        UpdateTaskPanel();
        return;
    }

    // Like the entity list's saves, these write a file only when the disk
    // differs from its written form: a start over unchanged files writes
    // nothing. So the folder and the active entity's storage file are asked
    // first whether a save could land there, before the window comes up and
    // the user does work that the exit's save would then lose.
    try {
        CheckActiveStorageReplaceable();
        CurrentUser = Users->SelectUser(Users->ActiveIndex(), TSaveWhen::Changed);
        CurrentStorage = Users->GetStorage(Users->ActiveIndex());
        SetActiveCaption();
        if (CurrentStorage != nullptr)
            CurrentStorage->SaveToDiskIfChanged();
    } catch (const std::exception& e) {
        FailStartup(ClassAndText(e));
        return;
    }

    FillEntityBox();
    ApplyActionStates();
    for (int position = 1; position <= Users->Count(); ++position)
        FillView(position);
    CurrentView = Views->ShowView(Users->ActiveIndex());
    CurrentStorage = Users->GetStorage(Users->ActiveIndex());

    resize(640, 400);
    CentreOnDesktop(*this);
    UpdateTaskPanel();
}

void TForm1::CheckActiveStorageReplaceable()
{
    if (const TRequestFile* storage = Users->GetStorage(Users->ActiveIndex()))
        CheckFileReplaceable(storage->FilePath());
}

void TForm1::FillView(int position)
{
    // Handed over as data: a view that is not shown yet is made only when
    // it is first needed.
    const TRequestFile* storage = Users->GetStorage(position);
    std::vector<TViewItem> items;
    const auto add = [&](const std::string& id) {
        if (std::optional<TViewItem> item = CertificateItem(storage, id, storage->ReadString(id, "Name", "")))
            items.push_back(std::move(*item));
    };
    add(storage->ReadString("General", "MasterKey", ""));
    for (const std::string& id : CertificateKeys(*storage))
        add(id);
    Views->AddItems(position, items);
}

void TForm1::FillEntityBox()
{
    cbxEntity->clear();
    for (int position = 1; position <= Users->Count(); ++position)
        cbxEntity->addItem(FromAnsi(EntityBoxEntry(position, *Users->GetUser(position))));
    cbxEntity->setCurrentIndex(Users->ActiveIndex() > 0 ? Users->ActiveIndex() - 1 : -1);
}

void TForm1::SetActiveCaption()
{
    if (CurrentUser != nullptr)
        setWindowTitle(FromAnsi(ApplicationTitle() + " - Entidade Ativa: " + CurrentUser->Razao));
    else
        setWindowTitle(FromAnsi(ApplicationTitle()));
}

void TForm1::FormDestroy()
{
    if (!StartupFailed && SkipEntitySave == 0) {
        try {
            SaveDataFiles();
        } catch (const std::exception& e) {
            ShowMessage(LoadStr(sShutdownSaveError) + e.what());
        }
    }
    // Nothing is written past this point; what is left is only given back,
    // also after a failed start-up.
    CurrentStorage = nullptr;
    CurrentUser = nullptr;
    CurrentView = nullptr;
    if (Users != nullptr)
        Users->SetViews(nullptr);
    delete Views;
    Views = nullptr;
    delete Users;
    Users = nullptr;
    delete EntityFile;
    EntityFile = nullptr;
    if (Form1 == this)
        Form1 = nullptr;
}

void TForm1::SaveDataFiles()
{
    for (int position = 1; position <= Users->Count(); ++position) {
        CurrentStorage = Users->GetStorage(position);
        // The fingerprint covers the text exactly as the file would be saved
        // now, its previous fingerprint included.
        TStringList lines;
        CurrentStorage->SaveToStrings(lines);
        std::string text;
        for (const std::string& line : lines)
            text += line + "\r\n";
        CurrentStorage->WriteString("Fingerprint", "Value", HashString(text));
        CurrentStorage->SaveToDisk();
    }
    EntityFile->WriteInt("General", "Count", Users->Count());
    EntityFile->WriteInt("General", "CountAll", Users->CountAll());
    EntityFile->WriteInt("General", "ActiveIndex", Users->ActiveIndex());
    EntityFile->SaveToDisk();
}

void TForm1::ForgetRemovedEntity(int position, TCustomView* view)
{
    // The entity list calls this while it removes the entity at position:
    // its storage file is already gone from the list, its record not yet.
    if (CurrentView == view)
        CurrentView = nullptr;
    if (CurrentUser != nullptr && CurrentUser == Users->GetUser(position))
        CurrentUser = nullptr;
    bool storageLive = false;
    for (int i = 1; i < Users->Count(); ++i)
        storageLive = storageLive || Users->GetStorage(i) == CurrentStorage;
    if (!storageLive)
        CurrentStorage = nullptr;
}

void TForm1::ApplyActionStates()
{
    const TActionStates states = ActionStates(ReadActionStateInputs(Users ? Users->Count() : 0, CurrentStorage));
    for (TGovernedAction action : GovernedActions)
        GovernedAction(action)->setEnabled(states.Enabled(action));
}

bool TForm1::AllCertificatesSigned() const
{
    return CurrentStorage != nullptr && ::AllCertificatesSigned(*CurrentStorage);
}

void TForm1::UpdateTaskPanel()
{
    FTaskPage = TaskPageId(Users ? Users->Count() : 0, CurrentStorage);
    Tip->LoadFromBytes(TaskPageText(FTaskPage));
}

void TForm1::RefreshEntities()
{
    FillEntityBox();
    // The entity actions add, remove and edit entities and may change the
    // active one: the caption names the active entity as it is now, and
    // each view's hint its entity's legal name.
    CurrentUser = Users != nullptr ? Users->GetUser(Users->ActiveIndex()) : nullptr;
    SetActiveCaption();
    for (int position = 1; Users != nullptr && position <= Users->Count(); ++position)
        Views->SetHint(position, Users->GetUser(position)->Razao);
    ApplyActionStates();
    UpdateTaskPanel();
}

void TForm1::AddCertificateItem(const std::string& id, const std::string& caption)
{
    if (CurrentView == nullptr)
        return;
    if (std::optional<TViewItem> item = CertificateItem(CurrentStorage, id, caption))
        AddViewItem(*CurrentView, *item);
}

void TForm1::TipHotSpotClick(const std::string& target)
{
    switch (TaskLinkFor(target)) {
    case TTaskLink::RequestFill: RequestFillExecute(); break;
    case TTaskLink::RequestAdd: RequestAddExecute(); break;
    case TTaskLink::FileNew: FileNewExecute(); break;
    case TTaskLink::RequestSend: RequestSendExecute(); break;
    case TTaskLink::RequestReceive: RequestReceiveExecute(); break;
    case TTaskLink::FileDisk: FileDiskExecute(); break;
    case TTaskLink::None: break;
    }
}

void TForm1::cbxEntityChange()
{
    if (cbxEntity->count() == 0 || Users == nullptr)
        return;
    TUserData* chosen = SelectEntityOfEntry(*Users, cbxEntity->currentIndex(), ToAnsi(cbxEntity->currentText()));
    if (chosen == nullptr)
        return;
    CurrentUser = chosen;
    CurrentView = Views->ShowView(Users->ActiveIndex());
    CurrentStorage = Users->GetStorage(Users->ActiveIndex());
    SetActiveCaption();
    EntityFile->WriteInt("General", "ActiveIndex", Users->ActiveIndex());
    EntityFile->SaveToDisk();
    ApplyActionStates();
    UpdateTaskPanel();
}

void TForm1::FileExitExecute()
{
    close();
}

void TForm1::HelpTopicsExecute()
{
    if (PublicData == nullptr)
        return;
    PublicData->HelpWin->SetCurrentTopic(PublicData->HelpWin->Contents());
    PublicData->HelpWin->Show();
}

void TForm1::HelpHowExecute()
{
    if (PublicData == nullptr)
        return;
    PublicData->HelpWin->SetCurrentTopic("how.htm");
    PublicData->HelpWin->Show();
}

void TForm1::HelpAboutExecute()
{
    TFrmAbout about(this);
    about.exec();
}

void TForm1::closeEvent(QCloseEvent* event)
{
    QMainWindow::closeEvent(event);
    // Closing the main window ends the program, whatever other window
    // (the help, say) is still open.
    if (event->isAccepted())
        QCoreApplication::quit();
}
