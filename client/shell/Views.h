// One certificate list view per entity, kept parallel to the entity list:
// view n belongs to the entity at position n (1-based). Only the active
// entity's view is visible; the others keep their items while hidden, so
// switching entities reloads nothing.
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
    // list is removing that entity, so that nothing keeps pointing at it.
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

    int ActiveIndex() const { return FActiveIndex; }
    int Count() const { return static_cast<int>(FViewList.size()); }

private:
    TCustomView* MakeView();

    TViewSettings FSettings;
    std::vector<TCustomView*> FViewList;
    int FActiveIndex = 0;
};
