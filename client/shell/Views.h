// One certificate list view per entity, kept parallel to the entity list:
// view n belongs to the entity at position n (1-based). Only the active
// entity's view is visible; the others keep their items while hidden, so
// switching entities reloads nothing.
//
// A list view is a heavy widget (scroll bars, a model, a selection model and
// their connections), and a program folder may hold a thousand entities of
// which the user looks at one: a view made at start is only a hint and its
// items until something first needs it (shows it, asks for it by position),
// and it is then made with exactly those. Nobody outside can tell, since
// every way to a view passes through here.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "ListItem.h"
#include "UsersData.h"

class QBoxLayout;
class QMenu;
class QWidget;

// An item as a view is given it: the certificate id, its caption and its
// image (0 unsigned, 1 signed).
struct TViewItem {
    std::string Id;
    std::string Caption;
    int ImageIndex = 0;
};

// Adds the item at the end of the view.
TCustomItem* AddViewItem(TCustomView& view, const TViewItem& item);

// What every view is made with: the work panel it lives on and the place in
// its layout (the room below the entity box), the certificate images, the
// certificates' context menu and the caption-edit handler.
struct TViewSettings {
    QWidget* Parent = nullptr;
    QBoxLayout* Layout = nullptr;
    const TCertificateImages* Images = nullptr;
    QMenu* PopupMenu = nullptr;
    TCustomView::TEditedHandler OnEdited;
    // Runs just before the view at a position is freed, while the entity
    // list is removing that entity, so that nothing keeps pointing at it;
    // view is null when it was never made, since then nothing can.
    std::function<void(int position, TCustomView* view)> OnRemoving;
};

class TViews : public TUsersDataViews {
public:
    // One view per hint (the entity's legal name, shown as the view's
    // tooltip), in order; then the view at activeIndex is shown when it is a
    // valid position.
    TViews(TViewSettings settings, const std::vector<std::string>& hints, int activeIndex);
    // The views of the entity list's entities, each with its legal name as hint.
    static std::unique_ptr<TViews> Create(TViewSettings settings, const TUsersData& users);
    ~TViews() override;
    TViews(const TViews&) = delete;
    TViews& operator=(const TViews&) = delete;

    // A new hidden view without hint at the end; the visible view and
    // ActiveIndex stay as they are.
    TCustomView* AddView() override;
    // The view at a 1-based position; null outside 1..Count.
    TCustomView* GetView(int position) const;
    // Frees the view at the position with its items; later views move down
    // one place. A position outside 1..Count changes nothing.
    void RemoveView(int position) override;
    // Hides every view and shows the one at the position, which becomes
    // ActiveIndex. Outside 1..Count: null, and nothing changes.
    TCustomView* ShowView(int position);

    // Adds the items, in order, at the end of the view at the position,
    // without repainting it meanwhile; sets the view's hint. Neither makes
    // a view that nobody has needed yet. Outside 1..Count: nothing.
    void AddItems(int position, const std::vector<TViewItem>& items);
    void SetHint(int position, const std::string& hint);

    int ActiveIndex() const { return FActiveIndex; }
    int Count() const { return static_cast<int>(FViewList.size()); }

private:
    // A view, or while it is not made yet, what it will be made with.
    struct TSlot {
        TCustomView* View = nullptr;
        std::string Hint;
        std::vector<TViewItem> Items;
    };

    TCustomView* MakeView() const;
    TSlot* Slot(int position) const;

    TViewSettings FSettings;
    // Made views are the one thing a const look-up may change.
    mutable std::vector<TSlot> FViewList;
    int FActiveIndex = 0;
};
