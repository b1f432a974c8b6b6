#include "Views.h"

#include <QBoxLayout>
#include <QWidget>

#include "AnsiText.h"

TViews::TViews(TViewSettings settings, const std::vector<std::string>& hints, int activeIndex)
    : FSettings(std::move(settings))
{
    for (const std::string& hint : hints) {
        TCustomView* view = MakeView();
        view->setToolTip(FromAnsi(hint));
        FViewList.push_back(view);
    }
    FActiveIndex = activeIndex;
    if (TCustomView* view = GetView(activeIndex))
        view->show();
}

std::unique_ptr<TViews> TViews::Create(TViewSettings settings, const TUsersData& users)
{
    std::vector<std::string> hints;
    for (int position = 1; position <= users.Count(); ++position)
        hints.push_back(users.GetUser(position)->Razao);
    return std::make_unique<TViews>(std::move(settings), hints, users.ActiveIndex());
}

TViews::~TViews()
{
    for (TCustomView* view : FViewList)
        delete view;
}

TCustomView* TViews::MakeView()
{
    auto* view = new TCustomView(FSettings.Parent, FSettings.Images, FSettings.PopupMenu, FSettings.OnEdited);
    view->hide();
    if (FSettings.Layout != nullptr)
        FSettings.Layout->addWidget(view, 1);
    return view;
}

TCustomView* TViews::AddView()
{
    TCustomView* view = MakeView();
    FViewList.push_back(view);
    return view;
}

TCustomView* TViews::GetView(int position) const
{
    if (position < 1 || position > Count())
        return nullptr;
    return FViewList[static_cast<std::size_t>(position - 1)];
}

void TViews::RemoveView(int position)
{
    TCustomView* view = GetView(position);
    if (view == nullptr)
        return;
    if (FSettings.OnRemoving)
        FSettings.OnRemoving(position, view);
    FViewList.erase(FViewList.begin() + (position - 1));
    delete view;
}

TCustomView* TViews::ShowView(int position)
{
    TCustomView* shown = GetView(position);
    if (shown == nullptr)
        return nullptr;
    for (TCustomView* view : FViewList) {
        if (view != shown)
            view->hide();
    }
    shown->show();
    FActiveIndex = position;
    return shown;
}
