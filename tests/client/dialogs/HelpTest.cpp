// The help viewer: its history (which is not a browser's), the not-found
// page and its escaping, the names it refuses, the pictures it takes only
// from the archive, and its use beside a modal dialog.
#include <QFile>
#include <QImage>
#include <QMainWindow>
#include <QScreen>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTextDocument>
#include <QtTest>

#include <zip.h>

#include "AnsiText.h"
#include "Application.h"
#include "Dialog.h"
#include "HelpArchive.h"
#include "Help.h"
#include "HtmlView.h"
#include "ModalHelper.h"
#include "ProgramFolder.h"
#include "Prompts.h"
#include "PubData.h"
#include "StringTable.h"

namespace {

// Builds a minimal page declaring Latin-1. The title is repeated as the first paragraph, so
// ShownText contains it.
std::string Page(const std::string& title, const std::string& body = "")
{
    return "<html><head><meta http-equiv=\"content-type\" content=\"text/html; charset=ISO-8859-1\">"
           "<title>" + title + "</title></head><body><p>" + title + "</p>" + body + "</body></html>";
}

// Returns the PNG bytes of a red image of the given size. The picture test can then tell the
// archive's 8×8 image apart from the 1×1 result it expects for other sources.
std::string PngOfSize(int w, int h)
{
    QImage image(w, h, QImage::Format_ARGB32);
    image.fill(Qt::red);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes.toStdString();
}

// Turns the form's history into a QStringList so QCOMPARE can print it.
QStringList History(const TFrmHelp* form)
{
    QStringList list;
    for (const auto& t : form->History())
        list << QString::fromLatin1(t.c_str());
    return list;
}

QString ShownText(const TFrmHelp* form)
{
    return form->HTMLView()->toPlainText();
}

// Emits anchorClicked directly, as a click on a link to that target would, without needing layout
// or a mouse.
void ClickLink(THtmlView* view, const QString& target)
{
    emit view->anchorClicked(QUrl(target));
}

} // namespace

class HelpTest : public QObject {
    Q_OBJECT

    QTemporaryDir FDir;
    // Path of the archive built once in initTestCase and shared by every test.
    std::string FArchive;

private slots:
    void initTestCase()
    {
        QVERIFY(FDir.isValid());
        FArchive = (FDir.path() + "/HELP.DAT").toStdString();
        // Besides the normal pages, the archive holds entries named with a backslash, a parent
        // folder and a scheme. namesOutsideTheArchiveAreNotFound expects Extract to refuse these
        // names even though the entries exist.
        QVERIFY(WriteArchive(FArchive, {
            {"index.htm", Page("Indice", "<a href=\"a.htm\">A</a>")},
            {"a.htm", Page("Pagina A")},
            {"b.htm", Page("Pagina B")},
            {"c.htm", Page("Pagina C")},
            {"imagens/p.png", PngOfSize(8, 8)},
            {"sub\\trap.htm", Page("Barra invertida")},
            {"../trap.htm", Page("Fora da pasta")},
            {"file:trap.htm", Page("Esquema")},
        }));
        // Scripting is set once for the whole case, and init only clears the log.
        // helpShownFromModalDialogStaysUsable turns scripting off and back on.
        TPrompts::SetScripted(true);
    }

    void init() { TPrompts::Reset(); }

    // Shows that a new topic is appended after the last entry without cutting off the entries
    // ahead of the current one. A topic already in the history only moves the position.
    void historyIsNotABrowsers()
    {
        THelp help;
        help.SetFileName(FArchive);
        help.SetContents("index.htm");
        // HelpForm gives access to the form before Show, so navigation can be checked without a
        // visible window.
        TFrmHelp* form = help.HelpForm();

        help.SetCurrentTopic("index.htm");
        ClickLink(form->HTMLView(), "a.htm");
        ClickLink(form->HTMLView(), "b.htm");
        QCOMPARE(History(form), (QStringList{"index.htm", "a.htm", "b.htm"}));
        QCOMPARE(form->HistoryIndex(), 2);
        QVERIFY(form->BackButton()->isEnabled());
        QVERIFY(!form->ForwardButton()->isEnabled());

        // Two Back clicks move from position 2 to 0, which disables Back and enables Forward.
        form->ButtonBackClick();
        form->ButtonBackClick();
        QVERIFY(ShownText(form).contains("Indice"));
        QCOMPARE(form->HistoryIndex(), 0);
        QVERIFY(!form->BackButton()->isEnabled());
        QVERIFY(form->ForwardButton()->isEnabled());

        // Forward to A, then a new topic: appended after the last entry, nothing cut off.
        form->ButtonForwardClick();
        QVERIFY(ShownText(form).contains("Pagina A"));
        ClickLink(form->HTMLView(), "c.htm");
        QCOMPARE(History(form), (QStringList{"index.htm", "a.htm", "b.htm", "c.htm"}));
        QCOMPARE(form->HistoryIndex(), 3);
        form->ButtonBackClick();
        QVERIFY(ShownText(form).contains("Pagina B"));

        // A topic already there, in other letters: the position moves, no entry is added.
        ClickLink(form->HTMLView(), "A.HTM");
        // "A.HTM" matches the "a.htm" entry, so the position becomes 1 and the history keeps its
        // four entries.
        QCOMPARE(form->HistoryIndex(), 1);
        QCOMPARE(form->History().size(), std::size_t(4));
        QVERIFY(form->BackButton()->isEnabled() && form->ForwardButton()->isEnabled());

        // Links leave CurrentTopic alone; the Topics button goes back to the contents.
        QCOMPARE(help.CurrentTopic(), std::string("b.htm"));
        // The Topics button moves to position 0, where index.htm is, and sets CurrentTopic to it.
        form->ButtonContentsClick();
        QCOMPARE(form->HistoryIndex(), 0);
        QCOMPARE(help.CurrentTopic(), std::string("index.htm"));
    }

    // A bare anchor and an empty link neither add a history entry nor change the shown page.
    void anchorsAndEmptyLinksStayOnThePage()
    {
        THelp help;
        help.SetFileName(FArchive);
        help.SetCurrentTopic("a.htm");
        ClickLink(help.HelpForm()->HTMLView(), "#fim");
        ClickLink(help.HelpForm()->HTMLView(), "");
        QCOMPARE(History(help.HelpForm()), QStringList{"a.htm"});
        QVERIFY(ShownText(help.HelpForm()).contains("Pagina A"));
    }

    // A name missing from the archive still enters the history, and the page shows the not-found
    // text with that name.
    void missingTopicShowsNotFoundAndEntersHistory()
    {
        THelp help;
        help.SetFileName(FArchive);
        help.SetCurrentTopic("index.htm");
        ClickLink(help.HelpForm()->HTMLView(), "nada.htm");
        QCOMPARE(History(help.HelpForm()), (QStringList{"index.htm", "nada.htm"}));
        const QString text = ShownText(help.HelpForm());
        QVERIFY(text.contains("Erro ocorrido no dispositivo de Ajuda HTML:"));
        QVERIFY(text.contains(QString::fromUtf8("O documento de ajuda nada.htm não foi localizado.")));
    }

    void missingArchiveShowsNotFoundWithPath()
    {
        THelp help;
        // The path holds markup characters so the test can check that the message shows them
        // literally.
        const std::string path = (FDir.path() + "/nao<b>existe</b>&.DAT").toStdString();
        help.SetFileName(path);
        // A nonexistent path throws nothing and leaves FileMissing true.
        QVERIFY(help.FileMissing());
        help.SetCurrentTopic("index.htm");
        help.SetCurrentTopic("a.htm");
        // Shown as text: escaped, the "<b>" of the path is no tag.
        QVERIFY(ShownText(help.HelpForm()).contains(QString::fromUtf8("O arquivo de ajuda ") +
                                                    QString::fromStdString(path) + QString::fromUtf8(" não")));
        // With the archive missing, both navigation buttons stay disabled after two topics.
        QVERIFY(!help.HelpForm()->BackButton()->isEnabled());
        QVERIFY(!help.HelpForm()->ForwardButton()->isEnabled());
    }

    void notFoundPageEscapesWhatItShows()
    {
        // The name passed in is escaped: "<", ">", "&" and the double quote become entities, so no
        // tag from it reaches the page.
        const QString page = HelpNotFoundPage("documento", "<script>x</script>&\"a.htm\"");
        QVERIFY(page.contains("O documento de ajuda &lt;script&gt;x&lt;/script&gt;&amp;&quot;a.htm&quot; n&atilde;o"));
        QVERIFY(!page.contains("<script>"));
        // The rest is message 65284 as it stands, twelve lines joined by CR LF.
        const QStringList lines = page.split("\r\n");
        QCOMPARE(lines.size(), 12);
        QCOMPARE(lines[3], QString("<title>Documento n&amp;atilde;o encontrado</title>"));
        QVERIFY(lines[8].endsWith("&Eacute; poss&iacute;vel "));
        QCOMPARE(lines[11], QString("</html>"));
    }

    // The file starts with a zip signature followed by garbage. SetFileName throws EZipError and
    // leaves FileMissing true, and a topic then shows the archive not-found text.
    void corruptArchiveIsReportedAndLeavesHelpWithout()
    {
        const std::string path = (FDir.path() + "/corrupt.DAT").toStdString();
        QFile file(QString::fromStdString(path));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("PK\x03\x04 this is no archive at all");
        file.close();
        THelp help;
        QVERIFY_THROWS_EXCEPTION(EZipError, help.SetFileName(path));
        QVERIFY(help.FileMissing());
        help.SetCurrentTopic("index.htm");
        QVERIFY(ShownText(help.HelpForm()).contains("O arquivo de ajuda"));
    }

    // At start a broken HELP.DAT is reported and the program goes on.
    void dataModuleSurvivesCorruptArchive()
    {
        QTemporaryDir folder;
        QFile file(folder.path() + "/HELP.DAT");
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("garbage");
        file.close();
        // The trailing slash is part of the folder string, and TPublicData finds HELP.DAT there.
        SetProgramFolder(folder.path().toStdString() + "/");
        {
            TPublicData data;
            // While it lives, TPublicData sets the global PublicData to itself. After the block
            // ends the global is back to null.
            QCOMPARE(PublicData, &data);
            // The corrupt archive produces exactly one pkError, and construction still completes
            // with the help set up but its file missing.
            QCOMPARE(TPrompts::Texts(TPromptKind::pkError).size(), std::size_t(1));
            QCOMPARE(data.HelpWin->Contents(), std::string("index.htm"));
            QVERIFY(data.HelpWin->FileMissing());
            // The help window's default size is 422 by 508.
            QCOMPARE(data.HelpWin->Width(), 422);
            QCOMPARE(data.HelpWin->Height(), 508);
        }
        QCOMPARE(PublicData, static_cast<TPublicData*>(nullptr));
    }

    // Found: a plain name and the same name in other letters. Refused: blank, empty,
    // parent-folder, backslash, scheme and absolute names, even where an entry with exactly that
    // name exists.
    void namesOutsideTheArchiveAreNotFound_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("found");
        QTest::newRow("plain") << "a.htm" << true;
        QTest::newRow("other case") << "IMAGENS/P.PNG" << true;
        QTest::newRow("blank") << "   " << false;
        QTest::newRow("empty") << "" << false;
        QTest::newRow("parent") << "../trap.htm" << false;
        QTest::newRow("parent inside") << "imagens/../a.htm" << false;
        QTest::newRow("backslash") << "sub\\trap.htm" << false;
        QTest::newRow("scheme") << "file:trap.htm" << false;
        QTest::newRow("absolute") << "/a.htm" << false;
    }

    void namesOutsideTheArchiveAreNotFound()
    {
        QFETCH(QString, name);
        QFETCH(bool, found);
        TZipFile zip;
        zip.Open(FArchive);
        // Extract returns empty bytes for a refused or absent name, so non-empty means found.
        QCOMPARE(!zip.Extract(name.toStdString()).empty(), found);
    }

    // The archive the build ships: every page the program names is there, and
    // every link and picture of its pages names an entry of it.
    void shippedArchiveHoldsEveryPageItsLinksName()
    {
        TZipFile zip;
        // VA_HELP_DAT is the path of the archive the build produces.
        zip.Open(VA_HELP_DAT);
        QStringList pending{"index.htm", "how.htm", "pwd.htm", "newentity.htm", "request.htm"};
        QStringList seen;
        // Captures each href or src value up to the closing quote or a "#". So "page.htm#part"
        // yields "page.htm", and a bare "#part" does not match.
        const QRegularExpression reference(QStringLiteral("(?:href|src)=\"([^\"#]+)"));
        while (!pending.isEmpty()) {
            const QString name = pending.takeFirst();
            // seen compares without case, as archive lookups do, so each page is extracted once
            // and the loop ends even when pages link to each other.
            if (seen.contains(name, Qt::CaseInsensitive))
                continue;
            seen << name;
            const std::string bytes = zip.Extract(name.toStdString());
            QVERIFY2(!bytes.empty(), qPrintable(name));
            // Only .htm pages are scanned for further references. Pictures are only checked for
            // being present.
            if (!name.endsWith(".htm"))
                continue;
            auto it = reference.globalMatch(QString::fromUtf8(bytes.c_str()));
            while (it.hasNext())
                pending << it.next().captured(1);
        }
        // More names were reached than the five the search started from, which shows that links
        // were followed.
        QVERIFY(seen.size() > 5);
    }

    // Every page the build ships reads as text, title included: each "&...;"
    // is an entity the view turns into its character, and no mangled one
    // (a word where the "&" belongs) is left.
    void shippedPagesSpellTheirEntities()
    {
        // Lists the entries with libzip directly, because TZipFile is only used here to extract by
        // name.
        zip_t* archive = zip_open(VA_HELP_DAT, ZIP_RDONLY, nullptr);
        QVERIFY(archive != nullptr);
        QStringList pages;
        for (zip_int64_t i = 0; i < zip_get_num_entries(archive, 0); ++i) {
            const QString name = QString::fromUtf8(zip_get_name(archive, static_cast<zip_uint64_t>(i), 0));
            if (name.endsWith(".htm", Qt::CaseInsensitive))
                pages << name;
        }
        zip_close(archive);
        QVERIFY(pages.size() >= 12);

        TZipFile zip;
        zip.Open(VA_HELP_DAT);
        // A letter directly before an entity name and ";" means the "&" was lost, as in
        // "natilde;".
        const QRegularExpression mangled(QStringLiteral("[A-Za-z](acute|grave|circ|tilde|uml|cedil|nbsp);"));
        for (const QString& name : pages) {
            const std::string bytes = zip.Extract(name.toStdString());
            QVERIFY2(!bytes.empty(), qPrintable(name));
            QTextDocument document;
            // The pages declare Latin-1, so the bytes are read as Latin-1.
            document.setHtml(QString::fromLatin1(bytes.data(), static_cast<qsizetype>(bytes.size())));
            // The title comes first, so entities in the title are checked along with the body.
            const QString text = document.metaInformation(QTextDocument::DocumentTitle) + "\n" + document.toPlainText();
            QVERIFY2(!text.contains('&'), qPrintable(name + ": " + text.left(200)));
            QVERIFY2(!text.contains(mangled), qPrintable(name + ": " + mangled.match(text).captured(0)));
            QVERIFY2(!document.metaInformation(QTextDocument::DocumentTitle).isEmpty(), qPrintable(name));
        }
    }

    void viewTakesPicturesOnlyFromItsProvider()
    {
        // A picture of the same name exists on disk; the view must not read it.
        const QString onDisk = FDir.path() + "/disk.png";
        // The disk image is 32 by 32, so a read from disk would show up as that size.
        QImage(32, 32, QImage::Format_ARGB32).save(onDisk);

        THelp help;
        help.SetFileName(FArchive);
        THtmlView* view = help.HelpForm()->HTMLView();
        view->LoadFromString("<p><img src=\"imagens/p.png\"><img src=\"" + onDisk + "\"><img src=\"file://" + onDisk +
                             "\"><img src=\"nada.png\"></p>");
        view->resize(300, 200);
        view->show();
        // Lets the shown view lay out and load its pictures before their sizes are read.
        QCoreApplication::processEvents();
        auto size = [view](const QString& name) {
            return qvariant_cast<QImage>(view->document()->resource(QTextDocument::ImageResource, QUrl(name))).size();
        };
        // Only the archive picture has its real 8×8 size. The disk path, the file URL and the
        // missing name each resolve to 1×1.
        QCOMPARE(size("imagens/p.png"), QSize(8, 8));
        QCOMPARE(size(onDisk), QSize(1, 1));
        QCOMPARE(size("file://" + onDisk), QSize(1, 1));
        QCOMPARE(size("nada.png"), QSize(1, 1));
        view->hide();
    }

    void viewNeverFollowsAClickedLink()
    {
        THtmlView view;
        QString clicked;
        // HotSpotClick carries the clicked target. Its bool pointer goes unused here.
        connect(&view, &THtmlView::HotSpotClick, [&](const QString& target, bool*) { clicked = target; });
        view.LoadFromString("<p><a href=\"RequestAdd\">Nova Entidade</a></p>");
        view.resize(300, 100);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        QTextCursor cursor(view.document());
        // Position 3 lies inside "Nova Entidade", so the centre of the cursor rectangle is on the
        // link.
        cursor.setPosition(3);
        const QPoint at = view.cursorRect(cursor).center();
        QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, at);
        QCOMPARE(clicked, QString("RequestAdd"));
        // The click is reported but not followed: source stays empty, the text is unchanged, and
        // backward() has nothing to go back to.
        QVERIFY(view.source().isEmpty());
        QCOMPARE(view.toPlainText(), QString("Nova Entidade"));
        view.backward();
        QCOMPARE(view.toPlainText(), QString("Nova Entidade"));
    }

    void firstShownCentredOverTheMainWindowAndInsideTheScreen()
    {
        const QRect room = QGuiApplication::primaryScreen()->availableGeometry();
        QMainWindow main;
        main.resize(640, 400);
        // Off the screen's middle, with room around it for the taller help.
        main.move(room.center() - QPoint(320, 200) - QPoint(40, 20));
        main.show();
        QVERIFY(QTest::qWaitForWindowExposed(&main));
        THelp help;
        help.Show();
        QWidget* form = help.HelpForm();
        QVERIFY(QTest::qWaitForWindowExposed(form));
        // A tolerance of one pixel allows for rounding when the sizes are halved.
        QVERIFY((form->frameGeometry().center() - main.frameGeometry().center()).manhattanLength() <= 1);

        // Where the user left it, once it has been placed.
        form->move(room.left() + 10, room.top() + 20);
        form->close();
        help.Show();
        QCOMPARE(form->pos(), QPoint(room.left() + 10, room.top() + 20));
        form->close();

        // A main window at the screen's top corner: the help window, taller
        // than it, stays on the screen, its middle over the main window's.
        main.move(room.topLeft());
        THelp other;
        other.Show();
        const QRect frame = other.HelpForm()->frameGeometry();
        QVERIFY(room.contains(frame));
        QVERIFY(std::abs(frame.center().x() - main.frameGeometry().center().x()) <= 1 || frame.left() == room.left());
        other.HelpForm()->close();
    }

    // Closing only hides the window. The history survives, and choosing index.htm again moves to
    // its existing entry, leaving b.htm ahead of it.
    void closingHidesAndKeepsHistory()
    {
        THelp help;
        help.SetFileName(FArchive);
        help.SetContents("index.htm");
        help.SetCurrentTopic(help.Contents());
        help.Show();
        ClickLink(help.HelpForm()->HTMLView(), "b.htm");
        QVERIFY(help.Visible());
        help.HelpForm()->close();
        QVERIFY(!help.Visible());
        help.SetCurrentTopic(help.Contents());
        help.Show();
        QVERIFY(help.Visible());
        QVERIFY(ShownText(help.HelpForm()).contains("Indice"));
        QCOMPARE(History(help.HelpForm()), (QStringList{"index.htm", "b.htm"}));
        QVERIFY(help.HelpForm()->ForwardButton()->isEnabled());
    }

    // The keys of the desktop's help browsers, from wherever the focus is in
    // the help window: Alt+Left does what "Voltar" does, Alt+Right what
    // "Avançar" does, Alt+Home what "Tópicos" does, each nothing while its
    // panel is disabled.
    void theHelpBrowsersKeysPressThePanels()
    {
        THelp help;
        help.SetFileName(FArchive);
        help.SetContents("index.htm");
        help.SetCurrentTopic("a.htm");
        TFrmHelp* form = help.HelpForm();
        ClickLink(form->HTMLView(), "b.htm");
        ClickLink(form->HTMLView(), "c.htm");
        help.Show();
        // Waits for the window to be active so that key clicks follow the focus.
        QVERIFY(QTest::qWaitForWindowActive(form));
        form->HTMLView()->setFocus();
        QTRY_VERIFY(form->HTMLView()->hasFocus());
        // Sends Alt plus the key to whatever widget has focus and returns the shown text, trimmed,
        // as single-byte text.
        const auto press = [&](Qt::Key key) {
            QTest::keyClick(QApplication::focusWidget(), key, Qt::AltModifier);
            return ToAnsi(ShownText(form).trimmed());
        };
        QCOMPARE(press(Qt::Key_Left), std::string("Pagina B"));
        QCOMPARE(press(Qt::Key_Left), std::string("Pagina A"));
        QVERIFY(!form->BackButton()->isEnabled());
        // At the first entry Alt+Left changes nothing.
        QCOMPARE(press(Qt::Key_Left), std::string("Pagina A"));
        QCOMPARE(form->HistoryIndex(), 0);
        QCOMPARE(press(Qt::Key_Right), std::string("Pagina B"));
        QCOMPARE(press(Qt::Key_Right), std::string("Pagina C"));
        QVERIFY(!form->ForwardButton()->isEnabled());
        QCOMPARE(press(Qt::Key_Right), std::string("Pagina C"));
        QCOMPARE(form->HistoryIndex(), 2);
        QCOMPARE(help.CurrentTopic(), std::string("c.htm"));
        // Alt+Home shows the contents page, whose title and link text make "Indice\nA". index.htm
        // was not yet in the history, so it is appended at the end.
        QCOMPARE(press(Qt::Key_Home), std::string("Indice\nA"));
        QCOMPARE(help.CurrentTopic(), std::string("index.htm"));
        QCOMPARE(History(form), (QStringList{"a.htm", "b.htm", "c.htm", "index.htm"}));

        // A disabled panel takes no key; without Alt the keys stay the page's.
        ClickLink(form->HTMLView(), "b.htm");
        form->TopicButton()->setEnabled(false);
        QCOMPARE(press(Qt::Key_Home), std::string("Pagina B"));
        form->TopicButton()->setEnabled(true);
        // Without Alt, Left and Home go to the view itself, and the page and position stay as they
        // were.
        QTest::keyClick(form->HTMLView(), Qt::Key_Left);
        QTest::keyClick(form->HTMLView(), Qt::Key_Home);
        QCOMPARE(ToAnsi(ShownText(form).trimmed()), std::string("Pagina B"));
        QCOMPARE(form->HistoryIndex(), 1);
        form->hide();
    }

    // A help button in a modal dialog opens the help, which must take clicks
    // while the dialog stays open.
    void helpShownFromModalDialogStaysUsable()
    {
        THelp help;
        help.SetFileName(FArchive);
        help.SetCurrentTopic("index.htm");
        // The history is now index.htm and then a.htm at position 1, so one Back click leads to
        // position 0.
        ClickLink(help.HelpForm()->HTMLView(), "a.htm");

        // A real modal dialog is needed, so scripting is off until Execute returns.
        TPrompts::SetScripted(false);
        TDialog dialog;
        bool dialogStillOpen = false;
        // The callback runs inside Execute's modal loop, while the dialog is still open.
        WhenModal([&](QWidget* modal) {
            help.Show();
            QVERIFY(QTest::qWaitForWindowExposed(help.HelpForm()));
            // Through the window system, where a modal dialog blocks the windows it does not own.
            QWidget* back = help.HelpForm()->BackButton();
            // The click goes through the window handle rather than straight to the widget, so the
            // window system's modal blocking applies to it.
            QTest::mouseClick(help.HelpForm()->windowHandle(), Qt::LeftButton, {},
                              back->mapTo(help.HelpForm(), back->rect().center()));
            dialogStillOpen = modal->isVisible();
            modal->close();
        });
        dialog.Execute("Texto");
        TPrompts::SetScripted(true);
        QVERIFY(dialogStillOpen);
        // Position 0 and the contents text show that the Back click reached the help window while
        // the dialog was open.
        QCOMPARE(help.HelpForm()->HistoryIndex(), 0);
        QVERIFY(ShownText(help.HelpForm()).contains("Indice"));
        QVERIFY(help.Visible());
        help.HelpForm()->hide();
    }
};

int main(int argc, char** argv)
{
    TApplication app(argc, argv);
    HelpTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "HelpTest.moc"
