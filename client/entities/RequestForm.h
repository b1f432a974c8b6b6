// The modal form in which the user registers a new entity or edits the
// active entity's request data: the certificate's purpose, the registration
// number, the legal name, the address and the persons responsible. It checks
// the fields on OK and fills a record; it writes no file and never changes
// the entity list.
#pragma once

#include <memory>
#include <string>

#include <QDialog>

#include "FieldEdit.h"
#include "IdRules.h"
#include "RequestFields.h"
#include "Workspace.h"

class QComboBox;
class QFrame;
class QLabel;
class QPushButton;
class QTabWidget;
class QTreeWidget;
class QWidget;
class TDialog;
class TUserData;
class TUsersData;

class TFrmRequest : public QDialog, public TEntityForm {
    Q_OBJECT

public:
    // users: the entity list that the duplicate test looks in (none: no test).
    TFrmRequest(QWidget* owner, const TUsersData* users);
    ~TFrmRequest() override;

    // 1 in new-entity mode, 0 in edit mode.
    int NewEntityMode = 0;

    TUserData* UserData() const { return FUserData; }

    void SetNewEntityMode(int mode) override { NewEntityMode = mode; }
    // nullptr gives the form its own blank record back.
    void SetUserData(TUserData* data) override;
    void LoadFromUserData() override;
    int ShowModal() override;

    // The widgets' contents as the checks see them, and back.
    TRequestFields Fields() const;
    void SetFields(const TRequestFields& fields);

    QFrame* Panel1 = nullptr;
    QFrame* Panel2 = nullptr;
    QLabel* LabelMsg = nullptr;
    QFrame* Bevel1 = nullptr;
    QTabWidget* PageControl1 = nullptr;
    QWidget* TabId = nullptr;
    QWidget* TabLocale = nullptr;
    QWidget* TabResp = nullptr;
    QComboBox* ComboProfiles = nullptr;
    QComboBox* ComboTypeId = nullptr;
    TFieldEdit* EditId = nullptr;
    TFieldEdit* EditName = nullptr;
    TFieldEdit* EditPhone = nullptr;
    TFieldEdit* EditAddress = nullptr;
    TFieldEdit* EditLocale = nullptr;
    TFieldEdit* EditCity = nullptr;
    TFieldEdit* EditZip = nullptr;
    QComboBox* ComboUF = nullptr;
    TFieldEdit* EditMail = nullptr;
    TFieldEdit* EdtResp = nullptr;
    TFieldEdit* EdtCpfResp = nullptr;
    QPushButton* BtnAdicionar = nullptr;
    QPushButton* BtnRemover = nullptr;
    QTreeWidget* ltvResp = nullptr;
    QPushButton* ButtonOK = nullptr;
    QPushButton* ButtonCancel = nullptr;
    QPushButton* ButtonHelp = nullptr;
    TDialog* Dlg = nullptr;

public slots:
    void ButtonOKClick();
    void ButtonHelpClick();
    void BtnAdicionarClick();
    void BtnRemoverClick();
    void EdtCpfRespExit();

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void FormCreate();
    // The pages, called in their tabs' order; within each, the order in
    // which the widgets are made is the order of the Tab key.
    void BuildIdentificationPage();
    void BuildAddressPage();
    void BuildResponsiblePage();
    void FormShow();
    // The first field of the page: where the cursor goes when the page is
    // chosen.
    QWidget* PageField(int index) const;
    void PageChosen(int index);
    TFieldEdit* MakeEdit(QWidget* page, const char* name, int maxLength, TKeyFilter filter, bool contextMenu);
    void ShowRows(const TRequestFields& fields);

    TIdRules Rules;
    std::unique_ptr<TUserData> FOwnUserData;
    TUserData* FUserData = nullptr;
    const TUsersData* FUsers = nullptr;
    int RespCounter = 0;
    // The page changes under an arrow key on the focused page tabs, which
    // keep the focus so that the next arrow goes on to the next page.
    bool FStepThroughTabs = false;
};
