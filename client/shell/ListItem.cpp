#include "ListItem.h"

#include <algorithm>

#include <QAbstractItemModel>
#include <QApplication>
#include <QContextMenuEvent>
#include <QEvent>
#include <QKeyEvent>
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
// It covers its own item's place and nothing else: it starts at the left
// edge of the item's cell and is at least as wide as the cell, and it grows
// to the right as the name needs, but only over empty space (up to the next
// item of the row or the view's edge), so every other certificate's caption
// stays whole in sight while a name is typed. Past that room the editor
// scrolls its text, as a line editor does.
class TCaptionEditor : public QLineEdit {
public:
    explicit TCaptionEditor(QWidget* parent) : QLineEdit(parent)
    {
        setValidator(new TAnsiValidator(this));
        connect(this, &QLineEdit::textChanged, this, [this] { Fit(); });
    }

    // The item's cell, the top of its caption and the right edge of the
    // empty room beside it (exclusive), in the view's coordinates.
    void Place(const QRect& cell, int top, int roomRight)
    {
        FCell = cell;
        FTop = top;
        FRoomRight = roomRight;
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
        if (!FCell.isValid() || parentWidget() == nullptr)
            return;
        const QMargins margins = textMargins() + contentsMargins();
        // Room for the text, the margins and the cursor after the last letter.
        const int needed = fontMetrics().horizontalAdvance(text()) + margins.left() + margins.right() + 8;
        const int left = std::max(0, FCell.left());
        const int room = std::max(1, std::min(FRoomRight, parentWidget()->width()) - left);
        const int cell = std::min(FCell.right() + 1 - left, room);
        const int width = std::clamp(needed, cell, room);
        setGeometry(left, FTop, width, sizeHint().height());
    }

    QRect FCell;
    int FTop = 0;
    int FRoomRight = 0;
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
        auto* caption = dynamic_cast<TCaptionEditor*>(editor);
        if (caption == nullptr)
            return;
        const QRect cell = Cell(option.rect);
        const int top = editor->geometry().top();
        const int bottom = top + editor->sizeHint().height();
        // The empty room ends at the cell of the nearest item to the right
        // that shares the editor's line.
        int roomRight = FView->viewport()->width();
        for (int row = 0; row < FView->count(); ++row) {
            if (row == index.row())
                continue;
            const QRect other = FView->visualItemRect(FView->item(row));
            if (other.isEmpty() || other.bottom() < top || other.top() >= bottom)
                continue;
            if (other.center().x() > cell.center().x())
                roomRight = std::min(roomRight, Cell(other).left());
        }
        caption->Place(cell, top, roomRight);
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
    // The grid cell that an item's place is centred in; an item without a
    // grid has only its own place.
    QRect Cell(const QRect& item) const
    {
        const QSize grid = FView->gridSize();
        if (!grid.isValid() || grid.width() < item.width())
            return item;
        QRect cell(0, item.top(), grid.width(), item.height());
        cell.moveLeft(item.center().x() - (grid.width() - 1) / 2);
        return cell;
    }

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

void TCustomView::keyPressEvent(QKeyEvent* event)
{
    // Shift+F10 is the Menu key of keyboards that have none: the list asks
    // for its menu as the Menu key makes it ask, at the current item. While
    // a caption is edited the editor has the keys, and this is not reached
    // for the list.
    if (event->key() == Qt::Key_F10 && (event->modifiers() & ~Qt::KeypadModifier) == Qt::ShiftModifier &&
        hasFocus()) {
        const QPoint at = inputMethodQuery(Qt::ImCursorRectangle).toRect().center();
        QContextMenuEvent menu(QContextMenuEvent::Keyboard, at, mapToGlobal(at), event->modifiers());
        QCoreApplication::sendEvent(this, &menu);
        return;
    }
    QListWidget::keyPressEvent(event);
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
