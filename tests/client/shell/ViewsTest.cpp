// The per-entity list views: positions after adding and removing, which view
// is visible, and the items' captions, ids and images.
#include <QtTest>

#include <optional>

#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QVBoxLayout>
#include <QWidget>

#include "Prompts.h"
#include "Views.h"

class ViewsTest : public QObject {
    Q_OBJECT

private:
    QWidget* Panel = nullptr;
    QVBoxLayout* Layout = nullptr;
    TCertificateImages Images;

    TViewSettings Settings()
    {
        TViewSettings settings;
        settings.Parent = Panel;
        settings.Layout = Layout;
        settings.Images = &Images;
        return settings;
    }

    static std::vector<int> VisiblePositions(const TViews& views)
    {
        std::vector<int> shown;
        for (int i = 1; i <= views.Count(); ++i) {
            if (!views.GetView(i)->isHidden())
                shown.push_back(i);
        }
        return shown;
    }

private slots:
    void init()
    {
        Panel = new QWidget;
        Layout = new QVBoxLayout(Panel);
        QPixmap unsignedPicture(32, 32), signedPicture(32, 32);
        unsignedPicture.fill(Qt::gray);
        signedPicture.fill(Qt::red);
        Images = {QIcon(unsignedPicture), QIcon(signedPicture)};
    }
    void cleanup() { delete Panel; }

    void creationShowsOnlyTheActiveView()
    {
        TViews views(Settings(), {"ALFA", "BETA", "GAMA"}, 2);
        QCOMPARE(views.Count(), 3);
        QCOMPARE(views.ActiveIndex(), 2);
        QCOMPARE(VisiblePositions(views), std::vector<int>{2});
        QCOMPARE(views.GetView(3)->toolTip(), QString("GAMA"));
        QCOMPARE(views.GetView(1)->parentWidget(), Panel);
    }

    void creationWithoutActiveEntityShowsNone()
    {
        TViews views(Settings(), {"ALFA"}, 0);
        QCOMPARE(views.ActiveIndex(), 0);
        QVERIFY(VisiblePositions(views).empty());
        TViews none(Settings(), {}, 0);
        QCOMPARE(none.Count(), 0);
        QVERIFY(none.ShowView(1) == nullptr);
    }

    void addedViewComesLastHiddenAndWithoutHint()
    {
        TViews views(Settings(), {"ALFA", "BETA"}, 1);
        TCustomView* added = views.AddView();
        QCOMPARE(views.Count(), 3);
        QCOMPARE(views.GetView(3), added);
        QVERIFY(added->isHidden());
        QVERIFY(added->toolTip().isEmpty());
        QCOMPARE(views.ActiveIndex(), 1);
        QCOMPARE(VisiblePositions(views), std::vector<int>{1});
    }

    void removingMovesTheLaterViewsDown()
    {
        struct Case {
            int removed;
            std::vector<int> survivors;  // original positions, in their new order
        };
        const Case cases[] = {{1, {2, 3}}, {2, {1, 3}}, {3, {1, 2}}, {0, {1, 2, 3}}, {4, {1, 2, 3}}};
        for (const Case& c : cases) {
            TViews views(Settings(), {"A", "B", "C"}, 3);
            std::vector<TCustomView*> before = {views.GetView(1), views.GetView(2), views.GetView(3)};
            QPointer<TCustomView> removedView = c.removed >= 1 && c.removed <= 3 ? before[c.removed - 1] : nullptr;
            views.RemoveView(c.removed);
            QCOMPARE(views.Count(), static_cast<int>(c.survivors.size()));
            for (std::size_t i = 0; i < c.survivors.size(); ++i)
                QCOMPARE(views.GetView(static_cast<int>(i) + 1), before[c.survivors[i] - 1]);
            QVERIFY(removedView.isNull());
            QCOMPARE(views.ActiveIndex(), 3);  // removing leaves the last shown position as it was
        }
    }

    void showViewSwitchesAndRefusesPositionsOutside()
    {
        TViews views(Settings(), {"A", "B", "C"}, 1);
        QCOMPARE(views.ShowView(3), views.GetView(3));
        QCOMPARE(VisiblePositions(views), std::vector<int>{3});
        QCOMPARE(views.ActiveIndex(), 3);
        for (int outside : {0, -1, 4}) {
            QVERIFY(views.ShowView(outside) == nullptr);
            QCOMPARE(VisiblePositions(views), std::vector<int>{3});
            QCOMPARE(views.ActiveIndex(), 3);
        }
        QVERIFY(views.GetView(0) == nullptr);
        QVERIFY(views.GetView(4) == nullptr);
    }

    // A view costs its widgets only once something needs it: a start over a
    // thousand entities makes the one it shows, and every other view, when
    // first asked for, is made with its own hint and the items handed over
    // for it, in order.
    void viewsAreMadeWhenFirstNeeded()
    {
        const auto made = [this] { return Panel->findChildren<TCustomView*>().size(); };
        {
            TViews none(Settings(), std::vector<std::string>(1000, "EMPRESA"), 0);
            QCOMPARE(made(), 0);
        }
        std::vector<std::string> hints;
        for (int i = 1; i <= 1000; ++i)
            hints.push_back("EMPRESA " + std::to_string(i));
        TViews views(Settings(), hints, 7);
        QCOMPARE(made(), 1);
        QCOMPARE(views.Count(), 1000);
        const std::string signedId = "{00000000-0000-0000-0000-000000000001}";
        const std::string unsignedId = "{00000000-0000-0000-0000-000000000002}";
        for (int position = 1; position <= 1000; ++position)
            views.AddItems(position, {{signedId, "Principal " + std::to_string(position), 1}});
        views.AddItems(500, {{unsignedId, "Segundo", 0}});
        views.SetHint(501, "RENOMEADA");
        QCOMPARE(made(), 1);
        QCOMPARE(views.GetView(7)->count(), 1);  // the shown view took its items at once

        TCustomView* view = views.GetView(500);
        QCOMPARE(made(), 2);
        QVERIFY(view->isHidden());
        QCOMPARE(view->parentWidget(), Panel);
        QCOMPARE(view->toolTip(), QString("EMPRESA 500"));
        QCOMPARE(view->count(), 2);
        QCOMPARE(view->Item(0)->Id, signedId);
        QCOMPARE(view->Item(0)->Caption(), std::string("Principal 500"));
        QCOMPARE(view->Item(0)->icon().pixmap(32, 32).toImage().pixelColor(5, 5), QColor(Qt::red));
        QCOMPARE(view->Item(1)->Id, unsignedId);
        QCOMPARE(view->Item(1)->ImageIndex(), 0);
        QCOMPARE(views.GetView(500), view);
        QCOMPARE(views.GetView(501)->toolTip(), QString("RENOMEADA"));

        // Once made, a view takes items and hints at once.
        views.AddItems(500, {{"{X}", "Terceiro", 0}});
        views.SetHint(500, "OUTRA");
        QCOMPARE(view->count(), 3);
        QCOMPARE(view->toolTip(), QString("OUTRA"));
        for (int outside : {0, 1001}) {
            views.AddItems(outside, {{"{X}", "Fora", 0}});
            views.SetHint(outside, "FORA");
        }
        QCOMPARE(views.Count(), 1000);

        // Showing one never made makes it and hides the one shown before.
        QCOMPARE(views.ShowView(900), views.GetView(900));
        QVERIFY(!views.GetView(900)->isHidden());
        QVERIFY(views.GetView(7)->isHidden());
        QCOMPARE(views.GetView(900)->count(), 1);
        QCOMPARE(made(), 4);
    }

    // Removing a view that was never made tells the owner so with no view,
    // makes none, and the later views keep what they were given.
    void removingAViewNeverMade()
    {
        std::vector<std::pair<int, TCustomView*>> removing;
        TViewSettings settings = Settings();
        settings.OnRemoving = [&](int position, TCustomView* view) { removing.emplace_back(position, view); };
        TViews views(settings, {"A", "B", "C"}, 3);
        TCustomView* third = views.GetView(3);
        views.AddItems(2, {{"{B}", "Da B", 0}});
        views.RemoveView(1);
        QCOMPARE(removing, (std::vector<std::pair<int, TCustomView*>>{{1, nullptr}}));
        QCOMPARE(Panel->findChildren<TCustomView*>().size(), 1);
        QCOMPARE(views.Count(), 2);
        QCOMPARE(views.GetView(2), third);
        QCOMPARE(views.GetView(1)->toolTip(), QString("B"));
        QCOMPARE(views.GetView(1)->Item(0)->Id, std::string("{B}"));
        views.RemoveView(2);
        QCOMPARE(removing.back(), (std::pair<int, TCustomView*>{2, third}));
    }

    void itemsCarryIdCaptionAndImage()
    {
        TViews views(Settings(), {"A"}, 1);
        TCustomView* view = views.GetView(1);
        TCustomItem* item = view->MakeItem();
        item->Id = "{00000000-0000-0000-0000-000000000001}";
        item->SetCaption("Certificado \xC9");  // Latin-1 E acute
        item->SetImageIndex(1);
        QCOMPARE(view->count(), 1);
        QCOMPARE(view->Item(0), item);
        QCOMPARE(item->text(), QString::fromUtf8("Certificado \u00C9"));
        QCOMPARE(item->Caption(), std::string("Certificado \xC9"));
        QCOMPARE(item->icon().pixmap(32, 32).toImage().pixelColor(5, 5), QColor(Qt::red));
        QVERIFY(item->flags() & Qt::ItemIsEditable);
    }

    void captionEditPassesThroughTheHandler()
    {
        std::string seen;
        TViewSettings settings = Settings();
        settings.OnEdited = [&](TCustomView*, TCustomItem*, std::string& text) {
            seen = text;
            text = "CORRIGIDO";
        };
        TViews views(settings, {"A"}, 1);
        TCustomView* view = views.GetView(1);
        Panel->show();
        QVERIFY(QTest::qWaitForWindowExposed(Panel));
        TCustomItem* item = view->MakeItem();
        item->SetCaption("{ID}");
        view->EditCaption(item);
        auto* editor = view->findChild<QLineEdit*>();
        QVERIFY(editor != nullptr);
        editor->setText("Meu certificado");
        QTest::keyClick(editor, Qt::Key_Return);
        QTRY_COMPARE(seen, std::string("Meu certificado"));
        QCOMPARE(item->Caption(), std::string("CORRIGIDO"));
    }

    // The in-place editor starts at its item's cell and grows with the name
    // over the empty room to the right of the last item of a row, up to the
    // view's edge: there the whole name is in sight while it is typed, and
    // a name longer than the room scrolls inside the editor.
    void captionEditorGrowsOnlyIntoTheEmptyRoom_data()
    {
        QTest::addColumn<int>("viewWidth");
        QTest::addColumn<int>("itemsBefore");
        QTest::addColumn<QString>("caption");
        QTest::addColumn<QString>("typed");
        QTest::newRow("first item") << 400 << 0 << "Certificado Principal" << "";
        QTest::newRow("last item of a row") << 330 << 2 << "Certificado Principal" << "";
        QTest::newRow("a short name") << 400 << 1 << "A" << "";
        QTest::newRow("growing while typed") << 400 << 0 << "Certificado" << " Principal da Empresa";
        QTest::newRow("longer than the view") << 200 << 0 << "Certificado Principal da Empresa de Teste" << "";
    }
    void captionEditorGrowsOnlyIntoTheEmptyRoom()
    {
        QFETCH(int, viewWidth);
        QFETCH(int, itemsBefore);
        QFETCH(QString, caption);
        QFETCH(QString, typed);
        TViews views(Settings(), {"A"}, 1);
        TCustomView* view = views.GetView(1);
        Panel->resize(viewWidth, 300);
        Panel->show();
        QVERIFY(QTest::qWaitForWindowExposed(Panel));
        for (int i = 0; i < itemsBefore; ++i)
            view->MakeItem()->SetCaption("Outro " + std::to_string(i));
        TCustomItem* item = view->MakeItem();
        item->SetCaption(caption.toStdString());
        view->EditCaption(item);
        auto* editor = view->findChild<QLineEdit*>();
        QVERIFY(editor != nullptr);
        editor->end(false);
        if (!typed.isEmpty())
            QTest::keyClicks(editor, typed);
        const QString text = caption + typed;
        QCOMPARE(editor->text(), text);
        const QRect place = view->visualItemRect(item);
        const QRect shown = editor->geometry();
        const int room = view->viewport()->width();
        // The cell is the grid's, centred on the item's place.
        const int cellLeft = std::max(0, place.center().x() - (view->gridSize().width() - 1) / 2);
        QCOMPARE(shown.left(), cellLeft);
        QVERIFY2(shown.right() < room,
                 qPrintable(QString("editor %1..%2 in a view of %3").arg(shown.left()).arg(shown.right()).arg(room)));
        QVERIFY(shown.width() >= std::min(view->gridSize().width(), room - cellLeft));
        for (int row = 0; row < view->count() - 1; ++row)
            QVERIFY(!shown.intersects(view->visualItemRect(view->item(row))));
        const int textWidth = editor->fontMetrics().horizontalAdvance(text);
        if (cellLeft + textWidth + 16 <= room) {
            // The whole text in sight, its start first: the editor has not
            // scrolled, so the first letter stands at its left margin.
            QVERIFY2(shown.width() >= textWidth + 8, qPrintable(QString("editor %1 wide for a text of %2")
                                                                    .arg(shown.width()).arg(textWidth)));
            QCOMPARE(editor->cursorPositionAt(QPoint(3, editor->height() / 2)), 0);
        } else {
            QCOMPARE(shown.right(), room - 1);
        }
        QTest::keyClick(editor, Qt::Key_Escape);
    }

    // While one caption is edited, every other certificate of the view looks
    // exactly as before, pixel for pixel: with two and with three in a row,
    // with ids that wrap into a second line that is cut, and a one-line
    // name, whichever of them is edited.
    void whileACaptionIsEditedEveryOtherShowsWhole_data()
    {
        QTest::addColumn<int>("perRow");
        QTest::addColumn<int>("items");
        QTest::addColumn<int>("edited");
        QTest::newRow("two in a row, the first") << 2 << 2 << 0;
        QTest::newRow("two in a row, the second") << 2 << 2 << 1;
        QTest::newRow("three in a row, the first") << 3 << 3 << 0;
        QTest::newRow("three in a row, the middle") << 3 << 3 << 1;
        QTest::newRow("three in a row, the last") << 3 << 3 << 2;
        QTest::newRow("two rows of three, the middle above") << 3 << 6 << 1;
        QTest::newRow("two rows of three, the middle below") << 3 << 6 << 4;
        QTest::newRow("alone in the second row") << 3 << 4 << 3;
    }
    void whileACaptionIsEditedEveryOtherShowsWhole()
    {
        QFETCH(int, perRow);
        QFETCH(int, items);
        QFETCH(int, edited);
        TViews views(Settings(), {"A"}, 1);
        TCustomView* view = views.GetView(1);
        view->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        const int grid = view->gridSize().width();
        Panel->resize(400, 300);
        Panel->show();
        QVERIFY(QTest::qWaitForWindowExposed(Panel));
        // Room for perRow cells and half of one more.
        Panel->resize(perRow * grid + grid / 2 + (Panel->width() - view->viewport()->width()), 300);
        QTRY_COMPARE(view->viewport()->width(), perRow * grid + grid / 2);
        const std::string ids[] = {"{BD547D73-ABCD-EF12-A3B4-C5D6E7F80912}", "{0A1B2C3D-4E5F-6071-8293-A4B5C6D7E8F9}",
                                   "{77A6E5D4-C3B2-A190-8F7E-6D5C4B3A2918}"};
        std::vector<TCustomItem*> made;
        for (int i = 0; i < items; ++i) {
            TCustomItem* item = view->MakeItem();
            // One certificate already named, on one line; the others show their ids.
            item->SetCaption(i == 0 ? std::string("Principal") : ids[i % 3]);
            made.push_back(item);
        }
        QTRY_COMPARE(view->visualItemRect(made[static_cast<std::size_t>(perRow - 1)]).top(),
                     view->visualItemRect(made[0]).top());
        if (items > perRow)
            QVERIFY(view->visualItemRect(made[static_cast<std::size_t>(perRow)]).top() >
                    view->visualItemRect(made[0]).top());
        TCustomItem* item = made[static_cast<std::size_t>(edited)];
        view->setFocus();
        view->setCurrentItem(item);
        QTest::qWait(50);
        const QImage before = view->viewport()->grab().toImage();

        view->EditCaption(item);
        const QPointer<QLineEdit> editor = view->findChild<QLineEdit*>();
        QVERIFY(editor != nullptr);
        QTRY_VERIFY(editor->isVisible());
        QTest::qWait(50);
        const QImage editing = view->viewport()->grab().toImage();
        const QRect shown = editor->geometry();
        QVERIFY(shown.left() >= 0 && shown.right() < view->viewport()->width());
        for (TCustomItem* other : made) {
            if (other == item)
                continue;
            const QRect place = view->visualItemRect(other);
            QVERIFY2(!shown.intersects(place), qPrintable(other->text()));
            QVERIFY2(editing.copy(place) == before.copy(place), qPrintable(other->text() + " changed"));
        }
        QTest::keyClick(editor, Qt::Key_Escape);
    }

    // A new certificate's caption is its id, which the item shows wrapped
    // and cut under its icon (a line may break after a hyphen that a letter
    // follows). While it is edited, only the one-line editor shows it: below
    // the editor the item's cell is bare, its icon still shows, and the
    // caption is back after.
    void whileACaptionIsEditedOnlyTheEditorShowsIt()
    {
        TViews views(Settings(), {"A"}, 1);
        TCustomView* view = views.GetView(1);
        Panel->resize(400, 300);
        Panel->show();
        QVERIFY(QTest::qWaitForWindowExposed(Panel));
        TCustomItem* item = view->MakeItem();
        item->SetCaption("{BD547D73-ABCD-EF12-A3B4-C5D6E7F80912}");
        view->setFocus();
        view->setCurrentItem(item);
        QTest::qWait(50);
        const QRect cell = view->visualItemRect(item);
        // The rows of the cell from top down that hold more than one colour.
        auto inked = [&](const QImage& image, int top) {
            int rows = 0;
            for (int y = top; y <= cell.bottom(); ++y) {
                for (int x = cell.left() + 1; x < cell.right(); ++x) {
                    if (image.pixel(x, y) != image.pixel(cell.left() + 1, y)) {
                        ++rows;
                        break;
                    }
                }
            }
            return rows;
        };
        const QImage before = view->viewport()->grab().toImage();

        view->EditCaption(item);
        const QPointer<QLineEdit> editor = view->findChild<QLineEdit*>();
        QVERIFY(editor != nullptr);
        QTRY_VERIFY(editor->isVisible());
        QTest::qWait(50);
        const int below = editor->geometry().bottom() + 1;
        QVERIFY2(inked(before, below) > 0, "the caption reaches below the editor's line");
        const QImage editing = view->viewport()->grab().toImage();
        QCOMPARE(inked(editing, below), 0);
        QCOMPARE(editing.copy(cell.left(), cell.top(), cell.width(), view->iconSize().height()),
                 before.copy(cell.left(), cell.top(), cell.width(), view->iconSize().height()));

        QTest::keyClick(editor, Qt::Key_Escape);
        QTRY_VERIFY(editor.isNull() || !editor->isVisible());
        QTRY_VERIFY(inked(view->viewport()->grab().toImage(), below) > 0);
    }

    // A keyboard without a Menu key opens the certificates' menu with
    // Shift+F10, where the Menu key opens it: at the current item. Other
    // F10s open nothing, nor does Shift+F10 while a caption is edited.
    void shiftF10OpensTheMenuAsTheMenuKeyDoes()
    {
        QMenu menu;
        menu.addAction("Renomear");
        TViewSettings settings = Settings();
        settings.PopupMenu = &menu;
        TViews views(settings, {"A"}, 1);
        TCustomView* view = views.GetView(1);
        Panel->resize(400, 300);
        Panel->show();
        QVERIFY(QTest::qWaitForWindowActive(Panel));
        for (const char* caption : {"Primeiro", "Segundo", "Terceiro"})
            view->MakeItem()->SetCaption(caption);
        view->setFocus();
        view->setCurrentItem(view->Item(2));
        QTRY_VERIFY(view->hasFocus());

        const auto opened = [&]() -> std::optional<QPoint> {
            QApplication::processEvents();
            if (!menu.isVisible())
                return std::nullopt;
            const QPoint at = menu.pos();
            menu.hide();
            QApplication::processEvents();
            return at;
        };
        const auto openedBy = [&](Qt::Key key, Qt::KeyboardModifiers modifiers) {
            QTest::keyClick(QApplication::focusWidget(), key, modifiers);
            return opened();
        };
        // The Menu key reaches the window as the platform reports it: a
        // context menu asked for by the keyboard, at no place of its own.
        QContextMenuEvent menuKey(QContextMenuEvent::Keyboard, QPoint(), QCursor::pos());
        QApplication::sendEvent(Panel->windowHandle(), &menuKey);
        const std::optional<QPoint> byMenuKey = opened();
        QVERIFY(byMenuKey.has_value());
        const QRect current = view->visualItemRect(view->Item(2));
        QVERIFY(QRect(view->viewport()->mapToGlobal(current.topLeft()), current.size()).contains(*byMenuKey));
        const std::optional<QPoint> byShiftF10 = openedBy(Qt::Key_F10, Qt::ShiftModifier);
        QVERIFY(byShiftF10.has_value());
        QCOMPARE(*byShiftF10, *byMenuKey);
        QVERIFY(!openedBy(Qt::Key_F10, Qt::NoModifier).has_value());
        QVERIFY(!openedBy(Qt::Key_F10, Qt::ShiftModifier | Qt::ControlModifier).has_value());

        view->EditCaption(view->Item(1));
        auto* editor = view->findChild<QLineEdit*>();
        QVERIFY(editor != nullptr);
        QTRY_VERIFY(editor->hasFocus());
        QVERIFY(!openedBy(Qt::Key_F10, Qt::ShiftModifier).has_value());
        QTest::keyClick(editor, Qt::Key_Escape);
    }

    void aFailingCaptionHandlerIsShownAndKeepsTheCaption()
    {
        TPrompts::SetScripted(true);
        TPrompts::Reset();
        TViewSettings settings = Settings();
        settings.OnEdited = [](TCustomView*, TCustomItem*, std::string& text) {
            text = "MEIO GRAVADO";
            throw EWriteError("disco cheio");
        };
        TViews views(settings, {"A"}, 1);
        TCustomView* view = views.GetView(1);
        Panel->show();
        QVERIFY(QTest::qWaitForWindowExposed(Panel));
        TCustomItem* item = view->MakeItem();
        item->SetCaption("Antigo");
        view->EditCaption(item);
        auto* editor = view->findChild<QLineEdit*>();
        QVERIFY(editor != nullptr);
        editor->setText("Novo");
        QTest::keyClick(editor, Qt::Key_Return);
        QTRY_COMPARE(TPrompts::Texts(TPromptKind::pkError), std::vector<std::string>{"disco cheio"});
        QCOMPARE(item->Caption(), std::string("Antigo"));
        TPrompts::Reset();
        TPrompts::SetScripted(false);
    }
};

QTEST_MAIN(ViewsTest)
#include "ViewsTest.moc"
