// The main window's handlers of the certificate export and import: each
// runs over the window's current storage file and view as they stand,
// without taking them anew from the active entity.
#include <QAction>
#include <QCoreApplication>

#include "CertificateTransfer.h"
#include "MainCli.h"

namespace {

// Certificate ids match without regard to ASCII letter case, as everywhere.
bool SameId(const std::string& a, const std::string& b)
{
    // Different lengths can never match.
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        // Only a to z are folded to upper case; every other byte must be equal, so "ab1" matches
        // "AB1" but accented letters match only themselves.
        const auto fold = [](char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; };
        if (fold(a[i]) != fold(b[i]))
            return false;
    }
    return true;
}

// Workspace for export and import: file dialogs, view updates and item marking. It has no wait
// cursor and no copy guard.
class TMainTransferWorkspace : public TTransferWorkspace {
public:
    explicit TMainTransferWorkspace(TForm1& form) : FForm(form) {}

    TRequestFile* CurrentStorage() override { return ::CurrentStorage; }
    bool ExecuteSaveFile(const std::string& title, const std::string& filter, std::string& fileName) override
    {
        return Execute(FForm.SaveFile, title, filter, fileName);
    }
    bool ExecuteOpenFile(const std::string& title, const std::string& filter, std::string& fileName) override
    {
        return Execute(FForm.OpenFile, title, filter, fileName);
    }
    void EnableRequestReceive() override { FForm.RequestReceive->setEnabled(true); }

    // BeginUpdate and EndUpdate each act on whatever view is current when they are called, so the
    // transfer calls both around a batch of additions.
    void BeginUpdate() override
    {
        if (::CurrentView != nullptr)
            ::CurrentView->setUpdatesEnabled(false);
    }
    void EndUpdate() override
    {
        if (::CurrentView != nullptr)
            ::CurrentView->setUpdatesEnabled(true);
    }
    void AddCertificateItem(const std::string& id, const std::string& caption) override
    {
        FForm.AddCertificateItem(id, caption);
    }
    // Marks the first row whose id matches without regard to case with image 1 (signed). An empty
    // caption keeps the old one; no match changes nothing.
    void ShowItemSigned(const std::string& id, const std::string& caption) override
    {
        TCustomView* view = ::CurrentView;
        if (view == nullptr)
            return;
        for (int row = 0; row < view->count(); ++row) {
            TCustomItem* item = view->Item(row);
            if (!SameId(item->Id, id))
                continue;
            item->SetImageIndex(1);
            if (!caption.empty())
                item->SetCaption(caption);
            return;
        }
    }

    void ProcessMessages() override { QCoreApplication::processEvents(); }

private:
    // Title and filter are set on the form's shared dialog on every call and stay on it
    // afterwards. On cancel, fileName is left untouched.
    bool Execute(TFileDialog& dialog, const std::string& title, const std::string& filter, std::string& fileName)
    {
        dialog.Title = title;
        dialog.Filter = filter;
        if (!dialog.Execute(&FForm))
            return false;
        fileName = dialog.FileName;
        return true;
    }

    TForm1& FForm;
};

}  // namespace

// Each handler runs one transfer method over a workspace made for the call.
void TForm1::FileExportExecute()
{
    TMainTransferWorkspace workspace(*this);
    TCertificateTransfer(workspace).FileExportExecute();
}

void TForm1::FileImportExecute()
{
    TMainTransferWorkspace workspace(*this);
    TCertificateTransfer(workspace).FileImportExecute();
}
