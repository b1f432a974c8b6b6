/*
 * Builds the entity request dialog in code and moves its widgets' contents to and from
 * TRequestFields, which does the loading, filling, checks and person handling. It has a message
 * strip on the left, three tabbed pages in the middle and a column of buttons on the right. Each
 * handler reads a fresh TRequestFields from the widgets with Fields, calls one of its methods,
 * then writes the result back with ShowRows or SetFields. The form keeps the record it fills
 * (FUserData, its own blank one by default), the persons' row counter and a flag for arrow-key
 * steps through the tabs. Callers set the mode and the record, call LoadFromUserData and then
 * ShowModal; the record is filled only when OK's checks pass.
 */
#include "RequestForm.h"

#include <QComboBox>
#include <QEvent>
#include <QFocusEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QKeyEvent>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "AnsiText.h"
#include "Application.h"
#include "Dialog.h"
#include "Help.h"
#include "PubData.h"
#include "StringTable.h"
#include "UserData.h"

namespace {

// The string-table ids that LoadQStr turns into the form's caption, labels, page titles, button
// texts and list entries.
enum : int {
    sLabelName = 65088,
    sLabelPhone = 65089,
    sLabelAddress = 65090,
    sLabelLocale = 65091,
    sLabelCity = 65092,
    sLabelZip = 65093,
    sLabelUF = 65094,
    sLabelMail = 65095,
    sCaptionEdit = 65110,
    sCaptionNew = 65111,
    sFormMessage = 65112,
    sButtonOK = 65113,
    sButtonCancel = 65114,
    sButtonHelp = 65115,
    sPageId = 65116,
    sPageLocale = 65117,
    sLabelProfile = 65118,
    sLabelInscricao = 65119,
    sTypeCnpj = 65145,
    sTypeCei = 65146,
    sProfileUser = 65163,
};

// Makes a label owned by the page and appends it to the layout, so it sits above the widget that
// is added next.
QLabel* AddLabel(QWidget* page, QVBoxLayout* layout, const QString& text)
{
    auto* label = new QLabel(text, page);
    layout->addWidget(label);
    return label;
}

}  // namespace

// users may be null, and is handed as it is to the checks on OK. No record is shown until
// LoadFromUserData runs.
TFrmRequest::TFrmRequest(QWidget* owner, const TUsersData* users) : QDialog(owner), FUsers(users)
{
    FormCreate();
}

TFrmRequest::~TFrmRequest() = default;

// The length limit and key filter go to the edit itself. With contextMenu false no context menu
// opens; only the mail, person-name and CPF edits keep theirs.
TFieldEdit* TFrmRequest::MakeEdit(QWidget* page, const char* name, int maxLength, TKeyFilter filter,
                                  bool contextMenu)
{
    auto* edit = new TFieldEdit(filter, maxLength, page);
    edit->setObjectName(name);
    if (!contextMenu)
        edit->setContextMenuPolicy(Qt::PreventContextMenu);
    return edit;
}

void TFrmRequest::FormCreate()
{
    setObjectName("FrmRequest");
    setFixedSize(567, 241);
    setFont(DialogFont());

    auto* outer = new QHBoxLayout(this);
    outer->setContentsMargins(0, 0, 8, 0);
    outer->setSpacing(8);

    // Left strip: the word-wrapped form message, then a raised vertical line that separates it
    // from the pages.
    Panel2 = new QFrame(this);
    Panel2->setObjectName("Panel2");
    Panel2->setFixedWidth(129);
    auto* panel2Layout = new QHBoxLayout(Panel2);
    panel2Layout->setContentsMargins(8, 8, 0, 8);
    LabelMsg = new QLabel(Panel2);
    LabelMsg->setObjectName("LabelMsg");
    LabelMsg->setWordWrap(true);
    LabelMsg->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    panel2Layout->addWidget(LabelMsg, 1);
    Bevel1 = new QFrame(Panel2);
    Bevel1->setObjectName("Bevel1");
    Bevel1->setFrameShape(QFrame::VLine);
    Bevel1->setFrameShadow(QFrame::Raised);
    panel2Layout->addWidget(Bevel1);
    outer->addWidget(Panel2);

    Panel1 = new QFrame(this);
    Panel1->setObjectName("Panel1");
    Panel1->setFixedWidth(337);
    Panel1->setFrameShape(QFrame::Panel);
    Panel1->setFrameShadow(QFrame::Sunken);
    auto* panel1Layout = new QVBoxLayout(Panel1);
    panel1Layout->setContentsMargins(4, 4, 4, 4);
    PageControl1 = new QTabWidget(Panel1);
    PageControl1->setObjectName("PageControl1");
    PageControl1->setDocumentMode(true);
    panel1Layout->addWidget(PageControl1);
    outer->addWidget(Panel1);

    // The build order fixes the tab indices 0, 1 and 2 that rpIdentification, rpAddress and
    // rpPersons name, and that ButtonOKClick passes to setCurrentIndex. It also creates the combos
    // and person buttons that the connects and list fills below use.
    BuildIdentificationPage();
    BuildAddressPage();
    BuildResponsiblePage();

    auto* buttons = new QVBoxLayout;
    buttons->setContentsMargins(0, 8, 0, 0);
    ButtonOK = new QPushButton(LoadQStr(sButtonOK), this);
    ButtonOK->setObjectName("ButtonOK");
    // Return in a field presses OK; on a button that has the focus it
    // presses that button, which a dialog's buttons do unless told otherwise.
    ButtonOK->setDefault(true);
    ButtonCancel = new QPushButton(LoadQStr(sButtonCancel), this);
    ButtonCancel->setObjectName("ButtonCancel");
    ButtonHelp = new QPushButton(LoadQStr(sButtonHelp), this);
    ButtonHelp->setObjectName("ButtonHelp");
    // The three buttons are stacked at a fixed size; the stretch after them keeps them at the top.
    for (QPushButton* button : {ButtonOK, ButtonCancel, ButtonHelp}) {
        button->setFixedSize(75, 25);
        buttons->addWidget(button);
    }
    buttons->addStretch(1);
    outer->addLayout(buttons);

    connect(ButtonOK, &QPushButton::clicked, this, &TFrmRequest::ButtonOKClick);
    // Cancel closes without writing anything to the record.
    connect(ButtonCancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(ButtonHelp, &QPushButton::clicked, this, &TFrmRequest::ButtonHelpClick);
    connect(BtnAdicionar, &QPushButton::clicked, this, &TFrmRequest::BtnAdicionarClick);
    connect(BtnRemover, &QPushButton::clicked, this, &TFrmRequest::BtnRemoverClick);

    // A page chosen with a click on its tab, Ctrl+Tab or its mnemonic puts
    // the cursor in its first field. The tabs take no focus from a click, so
    // without this the focus stays where it was, on OK or "Cancelar" too,
    // where the next space typed would press the button.
    connect(PageControl1, &QTabWidget::currentChanged, this, &TFrmRequest::PageChosen);
    connect(PageControl1->tabBar(), &QTabBar::tabBarClicked, this, [this](int index) {
        // A click on the tab already shown changes no page.
        if (index == PageControl1->currentIndex())
            PageChosen(index);
    });
    // Lets eventFilter see the tab bar's keys and clicks before the tab bar itself acts on them.
    PageControl1->tabBar()->installEventFilter(this);

    // The profile list gets a single entry, and only it. The state list is filled in the order of
    // UFMessageIds, so a list index is the UFIndex that TRequestFields uses; -1 leaves no state
    // chosen, matching NoEntry.
    ComboProfiles->addItem(LoadQStr(sProfileUser));
    ComboProfiles->setCurrentIndex(0);
    ComboTypeId->addItem(LoadQStr(sTypeCnpj));
    ComboTypeId->addItem(LoadQStr(sTypeCei));
    for (int id : UFMessageIds)
        ComboUF->addItem(LoadQStr(id));
    ComboUF->setCurrentIndex(-1);

    LabelMsg->setText(LoadQStr(sFormMessage));
    setWindowTitle(LoadQStr(sCaptionEdit));
    // The checks show their messages through Dlg, titled with the application's name.
    Dlg = new TDialog(this);
    Dlg->Caption = ApplicationTitle();

    // Rules is handed to TRequestFields::Check when OK is pressed.
    Rules.Add(IsValidCnpj);
    Rules.Add(IsValidCei);
    Rules.Add(IsValidCpf);

    ComboTypeId->setCurrentIndex(0);
    // The form owns a blank record, so FUserData is never null even when SetUserData is never
    // called.
    FOwnUserData = std::make_unique<TUserData>();
    FUserData = FOwnUserData.get();
    PageControl1->setCurrentIndex(0);
    NewEntityMode = 0;
}

void TFrmRequest::BuildIdentificationPage()
{
    TabId = new QWidget(PageControl1);
    TabId->setObjectName("TabId");
    auto* idLayout = new QVBoxLayout(TabId);
    idLayout->setSpacing(2);
    AddLabel(TabId, idLayout, LoadQStr(sLabelProfile));
    ComboProfiles = new QComboBox(TabId);
    ComboProfiles->setObjectName("ComboProfiles");
    idLayout->addWidget(ComboProfiles);
    AddLabel(TabId, idLayout, LoadQStr(sLabelInscricao));
    auto* numberRow = new QHBoxLayout;
    ComboTypeId = new QComboBox(TabId);
    ComboTypeId->setObjectName("ComboTypeId");
    ComboTypeId->setFixedWidth(65);
    numberRow->addWidget(ComboTypeId);
    // 14 digits: the stored length of a registration number, which a CNPJ fills and a CEI reaches
    // with two zeros in front of its 12 digits.
    EditId = MakeEdit(TabId, "EditId", 14, TKeyFilter::Numeric, false);
    numberRow->addWidget(EditId);
    idLayout->addLayout(numberRow);
    AddLabel(TabId, idLayout, LoadQStr(sLabelName));
    EditName = MakeEdit(TabId, "EditName", 31, TKeyFilter::Alfa, false);
    idLayout->addWidget(EditName);
    AddLabel(TabId, idLayout, LoadQStr(sLabelPhone));
    EditPhone = MakeEdit(TabId, "EditPhone", 12, TKeyFilter::Numeric, false);
    idLayout->addWidget(EditPhone);
    idLayout->addStretch(1);
    PageControl1->addTab(TabId, LoadQStr(sPageId));
}

void TFrmRequest::BuildAddressPage()
{
    TabLocale = new QWidget(PageControl1);
    TabLocale->setObjectName("TabLocale");
    auto* localeLayout = new QVBoxLayout(TabLocale);
    localeLayout->setSpacing(1);
    AddLabel(TabLocale, localeLayout, LoadQStr(sLabelAddress));
    EditAddress = MakeEdit(TabLocale, "EditAddress", 50, TKeyFilter::All, false);
    localeLayout->addWidget(EditAddress);
    AddLabel(TabLocale, localeLayout, LoadQStr(sLabelLocale));
    EditLocale = MakeEdit(TabLocale, "EditLocale", 20, TKeyFilter::All, false);
    localeLayout->addWidget(EditLocale);
    AddLabel(TabLocale, localeLayout, LoadQStr(sLabelCity));
    EditCity = MakeEdit(TabLocale, "EditCity", 20, TKeyFilter::All, false);
    localeLayout->addWidget(EditCity);
    auto* zipRow = new QHBoxLayout;
    auto* zipColumn = new QVBoxLayout;
    AddLabel(TabLocale, zipColumn, LoadQStr(sLabelZip));
    EditZip = MakeEdit(TabLocale, "EditZip", 8, TKeyFilter::Numeric, false);
    zipColumn->addWidget(EditZip);
    zipRow->addLayout(zipColumn);
    auto* ufColumn = new QVBoxLayout;
    AddLabel(TabLocale, ufColumn, LoadQStr(sLabelUF));
    ComboUF = new QComboBox(TabLocale);
    ComboUF->setObjectName("ComboUF");
    ufColumn->addWidget(ComboUF);
    zipRow->addLayout(ufColumn);
    localeLayout->addLayout(zipRow);
    AddLabel(TabLocale, localeLayout, LoadQStr(sLabelMail));
    // The one address field that keeps its context menu, with the widest character set and a
    // 100-character limit.
    EditMail = MakeEdit(TabLocale, "EditMail", 100, TKeyFilter::Mail, true);
    localeLayout->addWidget(EditMail);
    localeLayout->addStretch(1);
    PageControl1->addTab(TabLocale, LoadQStr(sPageLocale));
}

// This page's texts are the form's own.
void TFrmRequest::BuildResponsiblePage()
{
    TabResp = new QWidget(PageControl1);
    TabResp->setObjectName("TabResp");
    auto* respLayout = new QVBoxLayout(TabResp);
    respLayout->setSpacing(1);
    auto* respRow = new QHBoxLayout;
    auto* nameColumn = new QVBoxLayout;
    AddLabel(TabResp, nameColumn, QString::fromUtf8("Nome do Responsável"));
    EdtResp = MakeEdit(TabResp, "EdtResp", 0, TKeyFilter::Alfa, true);
    nameColumn->addWidget(EdtResp);
    respRow->addLayout(nameColumn, 3);
    auto* cpfColumn = new QVBoxLayout;
    AddLabel(TabResp, cpfColumn, QString::fromUtf8("CPF do Responsável"));
    // 11 matches the length PadCpf pads to. The event filter pads the CPF when the edit loses the
    // focus.
    EdtCpfResp = MakeEdit(TabResp, "EdtCpfResp", 11, TKeyFilter::Numeric, true);
    EdtCpfResp->installEventFilter(this);
    cpfColumn->addWidget(EdtCpfResp);
    respRow->addLayout(cpfColumn, 2);
    respLayout->addLayout(respRow);
    auto* buttonRow = new QHBoxLayout;
    BtnAdicionar = new QPushButton(QString::fromUtf8("&Adicionar"), TabResp);
    BtnAdicionar->setObjectName("BtnAdicionar");
    BtnRemover = new QPushButton(QString::fromUtf8("&Remover"), TabResp);
    BtnRemover->setObjectName("BtnRemover");
    buttonRow->addStretch(1);
    buttonRow->addWidget(BtnAdicionar);
    buttonRow->addWidget(BtnRemover);
    respLayout->addLayout(buttonRow);
    ltvResp = new QTreeWidget(TabResp);
    ltvResp->setObjectName("ltvResp");
    ltvResp->setColumnCount(3);
    // The columns are the number, name and CPF of TRespRow; Fields reads them back by column 0, 1
    // and 2, so their order must stay.
    ltvResp->setHeaderLabels({QString::fromUtf8("Nº"), QString::fromUtf8("Nome"), QString::fromUtf8("CPF")});
    ltvResp->setRootIsDecorated(false);
    // With one row at most selected, BtnRemoverClick's use of the first selected item is the whole
    // selection.
    ltvResp->setSelectionBehavior(QAbstractItemView::SelectRows);
    ltvResp->setSelectionMode(QAbstractItemView::SingleSelection);
    ltvResp->header()->setStretchLastSection(false);
    ltvResp->setColumnWidth(0, 30);
    ltvResp->setColumnWidth(1, 150);
    ltvResp->setColumnWidth(2, 100);
    respLayout->addWidget(ltvResp, 1);
    PageControl1->addTab(TabResp, QString::fromUtf8("Responsáveis"));
}

void TFrmRequest::SetUserData(TUserData* data)
{
    // A null record gives back the form's own blank one; the record set before is left as it is.
    FUserData = data != nullptr ? data : FOwnUserData.get();
}

void TFrmRequest::FormShow()
{
    // The caption is chosen when the form is shown, so SetNewEntityMode must be called before
    // ShowModal to take effect.
    setWindowTitle(LoadQStr(NewEntityMode != 0 ? sCaptionNew : sCaptionEdit));
}

void TFrmRequest::showEvent(QShowEvent* event)
{
    FormShow();
    // The form opens with the cursor in a field, not on the page tabs,
    // which would take a number typed at once for nothing.
    if (QWidget* field = PageField(PageControl1->currentIndex()))
        field->setFocus(Qt::OtherFocusReason);
    QDialog::showEvent(event);
}

int TFrmRequest::ShowModal()
{
    // Turns the dialog's result into the mrOk or mrCancel that TEntityForm promises.
    return exec() == QDialog::Accepted ? mrOk : mrCancel;
}

// Each call builds a new snapshot from the widgets. Row texts pass through ToAnsi, and RespCounter
// comes from the form, since the list does not hold it.
TRequestFields TFrmRequest::Fields() const
{
    TRequestFields f;
    f.ProfileIndex = ComboProfiles->currentIndex();
    f.TypeIndex = ComboTypeId->currentIndex();
    f.Id = EditId->Text();
    f.Name = EditName->Text();
    f.Phone = EditPhone->Text();
    f.Address = EditAddress->Text();
    f.Locale = EditLocale->Text();
    f.City = EditCity->Text();
    f.Zip = EditZip->Text();
    f.UFIndex = ComboUF->currentIndex();
    f.Mail = EditMail->Text();
    for (int i = 0; i < ltvResp->topLevelItemCount(); ++i) {
        const QTreeWidgetItem* item = ltvResp->topLevelItem(i);
        f.Rows.push_back({ToAnsi(item->text(0)), ToAnsi(item->text(1)), ToAnsi(item->text(2))});
    }
    f.RespCounter = RespCounter;
    return f;
}

void TFrmRequest::ShowRows(const TRequestFields& fields)
{
    // The whole list is redrawn from the rows. The counter is taken back so that the next person
    // added is numbered after the last one.
    ltvResp->clear();
    for (const TRespRow& row : fields.Rows)
        new QTreeWidgetItem(ltvResp, {FromAnsi(row.Number), FromAnsi(row.Name), FromAnsi(row.Cpf)});
    RespCounter = fields.RespCounter;
}

void TFrmRequest::SetFields(const TRequestFields& f)
{
    ComboProfiles->setCurrentIndex(f.ProfileIndex);
    ComboTypeId->setCurrentIndex(f.TypeIndex);
    EditId->ShowText(f.Id);
    EditName->ShowText(f.Name);
    EditPhone->ShowText(f.Phone);
    EditAddress->ShowText(f.Address);
    EditLocale->ShowText(f.Locale);
    EditCity->ShowText(f.City);
    EditZip->ShowText(f.Zip);
    ComboUF->setCurrentIndex(f.UFIndex);
    EditMail->ShowText(f.Mail);
    ShowRows(f);
}

void TFrmRequest::LoadFromUserData()
{
    // Starts from the widgets' current contents, so anything Load leaves unset stays as shown.
    TRequestFields f = Fields();
    f.Load(*FUserData);
    SetFields(f);
    // The persons list may be absent; Remover is enabled only when the record holds at least one
    // person.
    BtnRemover->setEnabled(FUserData->Responsaveis && !FUserData->Responsaveis->empty());
}

void TFrmRequest::ButtonOKClick()
{
    TRequestFields f = Fields();
    const TRequestCheck check =
        f.Check(Rules, FUsers, FUserData, *Dlg, [this](const std::string& id) { EditId->ShowText(id); });
    // The page and focus are applied before the result is tested, so a failed check brings forward
    // the page whose field it speaks of.
    if (check.Page != rpNone)
        PageControl1->setCurrentIndex(check.Page);
    if (check.FocusId)
        EditId->setFocus();
    if (!check.Accepted)
        return;
    // The record is written only after every check has passed. accept then makes ShowModal return
    // mrOk.
    f.Fill(*FUserData);
    accept();
}

void TFrmRequest::BtnAdicionarClick()
{
    TRequestFields f = Fields();
    // On failure, such as a CPF already listed, the edits keep their text so the user can correct
    // it.
    if (!f.AddPerson(EdtResp->Text(), EdtCpfResp->Text()))
        return;
    ShowRows(f);
    EdtResp->clear();
    EdtCpfResp->clear();
    BtnRemover->setEnabled(true);
}

void TFrmRequest::BtnRemoverClick()
{
    TRequestFields f = Fields();
    const QList<QTreeWidgetItem*> selected = ltvResp->selectedItems();
    // The 0-based row of the selection, or NoEntry when nothing is selected, which RemovePerson
    // reports with its message.
    const int row = selected.isEmpty() ? TRequestFields::NoEntry : ltvResp->indexOfTopLevelItem(selected.first());
    if (!f.RemovePerson(row))
        return;
    ShowRows(f);
    // Remover is disabled once the last person has gone.
    if (f.Rows.empty())
        BtnRemover->setEnabled(false);
}

void TFrmRequest::EdtCpfRespExit()
{
    // Pads the CPF with zeros in front, for example "12345" becomes "00000012345" (6 zeros and 5
    // digits, 11 characters).
    EdtCpfResp->ShowText(PadCpf(EdtCpfResp->Text()));
}

QWidget* TFrmRequest::PageField(int index) const
{
    // Compares the page widgets, not their indices, so each page keeps its first field even if the
    // tabs are reordered.
    const QWidget* page = PageControl1->widget(index);
    if (page == TabId)
        return EditId;
    if (page == TabLocale)
        return EditAddress;
    if (page == TabResp)
        return EdtResp;
    return nullptr;
}

void TFrmRequest::PageChosen(int index)
{
    // The flag is read and then cleared, so it spares only the one page change that its arrow key
    // caused. That change leaves the focus on the tabs, so the next arrow goes on to the next
    // page.
    const bool stepping = FStepThroughTabs && PageControl1->tabBar()->hasFocus();
    FStepThroughTabs = false;
    if (stepping)
        return;
    if (QWidget* field = PageField(index))
        field->setFocus(Qt::OtherFocusReason);
}

bool TFrmRequest::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == PageControl1->tabBar()) {
        if (event->type() == QEvent::KeyPress) {
            const auto* key = static_cast<QKeyEvent*>(event);
            // The filter sees the key press before the tab bar acts on it, so the flag is set
            // before currentChanged fires. Ctrl+Tab carries a modifier and so still moves the
            // cursor into the page.
            FStepThroughTabs = key->modifiers() == Qt::NoModifier &&
                               (key->key() == Qt::Key_Left || key->key() == Qt::Key_Right ||
                                key->key() == Qt::Key_Up || key->key() == Qt::Key_Down ||
                                key->key() == Qt::Key_Home || key->key() == Qt::Key_End);
        } else if (event->type() == QEvent::KeyRelease || event->type() == QEvent::MouseButtonPress ||
                   event->type() == QEvent::Shortcut || event->type() == QEvent::FocusOut) {
            // A key release, a click, a mnemonic or losing the focus ends the arrow step, so a
            // later page change moves the focus again.
            FStepThroughTabs = false;
        }
    }
    // Only leaving the edit for another control of the form counts: its own
    // menu opening, or another window coming to the front, keeps the focus
    // in it, and padding then would leave no room for the menu's paste or
    // for the digits still to come.
    if (watched == EdtCpfResp && event->type() == QEvent::FocusOut) {
        const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
        if (reason != Qt::PopupFocusReason && reason != Qt::ActiveWindowFocusReason)
            EdtCpfRespExit();
    }
    // Nothing is stopped here: every event goes on to the base class's filter and then to the tab
    // bar or the edit.
    return QDialog::eventFilter(watched, event);
}

void TFrmRequest::ButtonHelpClick()
{
    // Without the shared data or its help window, the button does nothing.
    if (PublicData == nullptr || PublicData->HelpWin == nullptr)
        return;
    // The topic follows the mode, as the caption does.
    PublicData->HelpWin->SetCurrentTopic(NewEntityMode != 0 ? "newentity.htm" : "request.htm");
    PublicData->HelpWin->Show();
}
