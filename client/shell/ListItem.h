// One entity's certificates as large icons: the list view and its items. An
// item carries the certificate id; its caption is the certificate's name.
#pragma once

#include <array>
#include <functional>
#include <string>

#include <QIcon>
#include <QListWidget>

class QMenu;

class TCustomView;

// Image 0 an unsigned certificate, image 1 a signed one.
using TCertificateImages = std::array<QIcon, 2>;

class TCustomItem : public QListWidgetItem {
public:
    explicit TCustomItem(TCustomView* view);

    // The certificate id: the GUID text in braces that names the
    // certificate's section in the storage file and its key file.
    std::string Id;

    // Caption as Windows-1252 text, as the storage file holds it.
    std::string Caption() const;
    void SetCaption(const std::string& caption);

    int ImageIndex() const { return FImageIndex; }
    void SetImageIndex(int index);

private:
    int FImageIndex = 0;
};

class TCustomView : public QListWidget {
    Q_OBJECT

public:
    // Runs when an in-place edit of a caption ends, before the caption
    // changes; the handler may change the text that is then stored.
    using TEditedHandler = std::function<void(TCustomView* view, TCustomItem* item, std::string& text)>;

    TCustomView(QWidget* parent, const TCertificateImages* images, QMenu* popupMenu, TEditedHandler onEdited);

    // Adds a new item at the end of the view; every item of a view is made here.
    TCustomItem* MakeItem();
    TCustomItem* Item(int row) const;
    TCustomItem* Selected() const;
    // Starts the in-place edit of an item's caption.
    void EditCaption(TCustomItem* item);

    const TCertificateImages* Images() const { return FImages; }
    // The caption edit's end, as the delegate reports it. When the handler
    // fails, the failure is shown and text goes back to the item's caption.
    void CaptionEdited(TCustomItem* item, std::string& text);

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    const TCertificateImages* FImages;
    QMenu* FPopupMenu;
    TEditedHandler FOnEdited;
};
