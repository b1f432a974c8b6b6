/*
 * Keeps one slot per entity position; a slot holds either a made view or the hint and items it
 * will be made with. GetView is the one place that turns a slot into a view, moving the pending
 * hint and items into it, and the constructor and ShowView both reach views through it. AddItems
 * and SetHint write to the view when it exists, otherwise to the slot. RemoveView runs OnRemoving
 * before it erases the slot and frees the view, and the destructor frees the views that were made.
 */
#include "Views.h"

#include <utility>

#include <QBoxLayout>
#include <QWidget>

#include "AnsiText.h"

TCustomItem* AddViewItem(TCustomView& view, const TViewItem& item)
{
    // MakeItem adds the item to the view; its caption, id and image are then filled in.
    TCustomItem* added = view.MakeItem();
    added->SetCaption(item.Caption);
    added->Id = item.Id;
    added->SetImageIndex(item.ImageIndex);
    return added;
}

TViews::TViews(TViewSettings settings, const std::vector<std::string>& hints, int activeIndex)
    : FSettings(std::move(settings))
{
    // Every slot starts unmade, and only the active one is made, through GetView. With 3 hints and
    // activeIndex 2 only slot 2 gets a view; with activeIndex 0 none does, and FActiveIndex stays
    // 0.
    FViewList.reserve(hints.size());
    for (const std::string& hint : hints)
        FViewList.push_back(TSlot{nullptr, hint, {}});
    FActiveIndex = activeIndex;
    if (TCustomView* view = GetView(activeIndex))
        view->show();
}

std::unique_ptr<TViews> TViews::Create(TViewSettings settings, const TUsersData& users)
{
    std::vector<std::string> hints;
    // Hints come from positions 1..Count, in order, so slot n matches user n.
    for (int position = 1; position <= users.Count(); ++position)
        hints.push_back(users.GetUser(position)->Razao);
    return std::make_unique<TViews>(std::move(settings), hints, users.ActiveIndex());
}

TViews::~TViews()
{
    // Unmade slots hold null, and deleting null does nothing.
    for (TSlot& slot : FViewList)
        delete slot.View;
}

TCustomView* TViews::MakeView() const
{
    // Each view starts hidden and, when a layout is set, is added to it with stretch 1.
    auto* view = new TCustomView(FSettings.Parent, FSettings.Images, FSettings.PopupMenu, FSettings.OnEdited);
    view->hide();
    if (FSettings.Layout != nullptr)
        FSettings.Layout->addWidget(view, 1);
    return view;
}

TViews::TSlot* TViews::Slot(int position) const
{
    if (position < 1 || position > Count())
        return nullptr;
    // Returns a pointer into the vector, which AddView and RemoveView can move or invalidate; do
    // not keep it across those calls.
    return &FViewList[static_cast<std::size_t>(position - 1)];
}

TCustomView* TViews::AddView()
{
    TCustomView* view = MakeView();
    // Unlike the constructor, AddView makes its view at once.
    FViewList.push_back(TSlot{view, {}, {}});
    return view;
}

TCustomView* TViews::GetView(int position) const
{
    TSlot* slot = Slot(position);
    if (slot == nullptr)
        return nullptr;
    if (slot->View == nullptr) {
        // exchange empties the slot's hint and items, so they are not held twice once the view
        // owns them.
        TCustomView* view = slot->View = MakeView();
        const std::string hint = std::exchange(slot->Hint, {});
        const std::vector<TViewItem> items = std::exchange(slot->Items, {});
        if (!hint.empty())
            view->setToolTip(FromAnsi(hint));
        view->setUpdatesEnabled(false);
        for (const TViewItem& item : items)
            AddViewItem(*view, item);
        view->setUpdatesEnabled(true);
    }
    return slot->View;
}

void TViews::RemoveView(int position)
{
    TSlot* slot = Slot(position);
    if (slot == nullptr)
        return;
    TCustomView* view = slot->View;
    // The callback gets null for a view that was never made, and it runs before the erase, so the
    // position still names the entity.
    if (FSettings.OnRemoving)
        FSettings.OnRemoving(position, view);
    // Later slots move down one place; FActiveIndex is not changed here.
    FViewList.erase(FViewList.begin() + (position - 1));
    delete view;
}

TCustomView* TViews::ShowView(int position)
{
    TCustomView* shown = GetView(position);
    if (shown == nullptr)
        return nullptr;
    // Only made views can be visible, so only they are hidden.
    for (const TSlot& slot : FViewList) {
        if (slot.View != nullptr && slot.View != shown)
            slot.View->hide();
    }
    shown->show();
    FActiveIndex = position;
    return shown;
}

void TViews::AddItems(int position, const std::vector<TViewItem>& items)
{
    TSlot* slot = Slot(position);
    // An empty list, like a bad position, does nothing.
    if (slot == nullptr || items.empty())
        return;
    if (slot->View == nullptr) {
        // For an unmade view the items join the pending ones and appear when the view is first
        // made.
        slot->Items.insert(slot->Items.end(), items.begin(), items.end());
        return;
    }
    slot->View->setUpdatesEnabled(false);
    for (const TViewItem& item : items)
        AddViewItem(*slot->View, item);
    slot->View->setUpdatesEnabled(true);
}

void TViews::SetHint(int position, const std::string& hint)
{
    TSlot* slot = Slot(position);
    if (slot == nullptr)
        return;
    if (slot->View == nullptr)
        slot->Hint = hint;
    else
        slot->View->setToolTip(FromAnsi(hint));
}
