#include "ListItem.h"

#include <algorithm>

#include <QAbstractItemModel>
#include <QApplication>
#include <QEvent>
#include <QLineEdit>
#include <QMenu>
#include <QStyledItemDelegate>

#include "AnsiText.h"
#include "Application.h"

namespace {

// The in-place editor of a caption. While it is open, every key belongs to
// it: Ctrl+Del deletes the next word rather than asking to remove the
// certificate (with Yes as the default, the Enter that ends the rename would
// remove it for good), and no other action's shortcut fires either. It takes
// only what a caption can be stored as.
//
// It is as wide as its text, at least as wide as the item, and centred under
// the item's icon; it grows as the user types and never reaches past the
// view's edges, so the whole name stays in sight.
class TCaptionEditor : public QLineEdit {
public:
    explicit TCaptionEditor(QWidget* parent) : QLineEdit(parent)
    {
        setValidator(new TAnsiValidator(this));
        connect(this, &QLineEdit::textChanged, this, [this] { Fit(); });
    }

    // The item's cell and the top of its caption, in the view's coordinates.
    void Place(const QRect& item, int top)
    {
        FItem = item;
        FTop = top;
        Fit();
    }

protected:
    bool event(QEvent* event) override
    {
        if (event->type() == QEvent::ShortcutOverride) {
            event->accept();
            return true;
        }
        return QLineEdit::event(event);
    }

private:
    void Fit()
    {
        if (!FItem.isValid() || parentWidget() == nullptr)
            return;
        const QMargins margins = textMargins() + contentsMargins();
        // Room for the text, the margins and the cursor after the last letter.
        const int needed = fontMetrics().horizontalAdvance(text()) + margins.left() + margins.right() + 8;
        const int room = parentWidget()->width();
        const int width = std::min(std::max(needed, FItem.width()), room);
        const int left = std::clamp(FItem.center().x() - width / 2, 0, std::max(0, room - width));
        setGeometry(left, FTop, width, sizeHint().height());
    }

    QRect FItem;
    int FTop = 0;
};

// Hands the edited caption to the view's handler before it is stored, so the
// handler can refuse or correct a name.
class TCaptionDelegate : public QStyledItemDelegate {
public:
    explicit TCaptionDelegate(TCustomView* view) : QStyledItemDelegate(view), FView(view) {}

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem&, const QModelIndex& index) const override
    {
        auto* editor = new TCaptionEditor(parent);
        editor->setFrame(false);
        // The item is drawn again without its caption once the editor is
        // there, and with it once the editor is gone.
        FView->update(index);
        return editor;
    }

    void destroyEditor(QWidget* editor, const QModelIndex& index) const override
    {
        QStyledItemDelegate::destroyEditor(editor, index);
        FView->update(index);
    }

    // While its caption is edited, the item shows its icon only: the editor
    // is one line high, and the item's own caption, wrapped and cut, would
    // show below it.
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        if (FView->indexWidget(index) == nullptr) {
            QStyledItemDelegate::paint(painter, option, index);
            return;
        }
        QStyleOptionViewItem bare = option;
        initStyleOption(&bare, index);
        bare.text.clear();
        bare.features &= ~QStyleOptionViewItem::HasDisplay;
        const QStyle* style = bare.widget != nullptr ? bare.widget->style() : QApplication::style();
        style->drawControl(QStyle::CE_ItemViewItem, &bare, painter, bare.widget);
    }

    void updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option,
                              const QModelIndex& index) const override
    {
        QStyledItemDelegate::updateEditorGeometry(editor, option, index);
        if (auto* caption = dynamic_cast<TCaptionEditor*>(editor))
            caption->Place(option.rect, editor->geometry().top());
    }

    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override
    {
        auto* line = qobject_cast<QLineEdit*>(editor);
        if (line == nullptr) {
            QStyledItemDelegate::setModelData(editor, model, index);
            return;
        }
        std::string text = ToAnsi(line->text());
        auto* item = static_cast<TCustomItem*>(FView->item(index.row()));
        FView->CaptionEdited(item, text);
        model->setData(index, FromAnsi(text), Qt::EditRole);
    }

private:
    TCustomView* FView;
};

}  // namespace

TCustomItem::TCustomItem(TCustomView* view) : QListWidgetItem(view, QListWidgetItem::UserType)
{
    setFlags(flags() | Qt::ItemIsEditable);
    SetImageIndex(0);
}

std::string TCustomItem::Caption() const
{
    return ToAnsi(text());
}

void TCustomItem::SetCaption(const std::string& caption)
{
    setText(FromAnsi(caption));
}

void TCustomItem::SetImageIndex(int index)
{
    FImageIndex = index;
    auto* view = static_cast<TCustomView*>(listWidget());
    if (view != nullptr && view->Images() != nullptr && index >= 0 && index < 2)
        setIcon((*view->Images())[static_cast<std::size_t>(index)]);
}

TCustomView::TCustomView(QWidget* parent, const TCertificateImages* images, QMenu* popupMenu,
                         TEditedHandler onEdited)
    : QListWidget(parent), FImages(images), FPopupMenu(popupMenu), FOnEdited(std::move(onEdited))
{
    setViewMode(QListView::IconMode);
    setIconSize(QSize(32, 32));
    setGridSize(QSize(104, 76));
    setMovement(QListView::Static);
    setResizeMode(QListView::Adjust);
    setWrapping(true);
    setWordWrap(true);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setSortingEnabled(false);
    setEditTriggers(QAbstractItemView::SelectedClicked | QAbstractItemView::EditKeyPressed);
    setItemDelegate(new TCaptionDelegate(this));
    setContextMenuPolicy(Qt::CustomContextMenu);
    connect(this, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
        if (FPopupMenu != nullptr)
            FPopupMenu->popup(viewport()->mapToGlobal(at));
    });
}

TCustomItem* TCustomView::MakeItem()
{
    return new TCustomItem(this);
}

TCustomItem* TCustomView::Item(int row) const
{
    return static_cast<TCustomItem*>(item(row));
}

TCustomItem* TCustomView::Selected() const
{
    const QList<QListWidgetItem*> items = selectedItems();
    return items.isEmpty() ? nullptr : static_cast<TCustomItem*>(items.first());
}

void TCustomView::EditCaption(TCustomItem* item)
{
    if (item == nullptr)
        return;
    setCurrentItem(item);
    editItem(item);
}

void TCustomView::CaptionEdited(TCustomItem* item, std::string& text)
{
    if (!FOnEdited)
        return;
    // The handler runs inside the toolkit's commit of the editor; a failure
    // is shown here and the item keeps the caption it had.
    const std::string before = item != nullptr ? item->Caption() : std::string();
    bool done = false;
    RunGuarded([&] {
        FOnEdited(this, item, text);
        done = true;
    });
    if (!done)
        text = before;
}
