/*
 * Builds the About window at fixed pixel positions, then fills its texts from the string table,
 * the application title and the executable's file version. The constructor creates every widget
 * first and only then calls FormCreate, because FormCreate writes into the labels and sizes two of
 * them to their new text. ShowAbout either runs the window modally or, while prompts are scripted,
 * only builds it and records its version line and caption. A version that cannot be read never
 * stops the window: the failure is shown in a message box and the version part stays empty.
 */
#include "About.h"

#include <QCoreApplication>
#include <QFile>
#include <QFrame>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>

#include "AnsiText.h"
#include "Application.h"
#include "Dialog.h"
#include "FileVersion.h"
#include "Prompts.h"
#include "StringTable.h"

namespace {

// Ids passed to LoadStr and LoadQStr; sVersionInfoError is the prefix put before a failure's text
// in GetFileVersionString.
enum : int {
    sSystemName = 65216,
    sVersionLabel = 65217,
    sButtonOK = 65220,
    sVersionInfoError = 65221,
    sAboutTitle = 65247,
};

// The maker's legal line and distribution notice.
const char* const kCopyright = "© Tavoria. Todos os direitos reservados.";
const char* const kNotice = "Este programa é distribuído gratuitamente pela Autoridade Certificadora. "
                            "Sua venda é proibida.";

// The families are tried in the order given, so a system lacking the first two still gets a
// condensed bold face.
QFont TitleFont(int pixelSize)
{
    QFont font;
    font.setFamilies({QStringLiteral("Haettenschweiler"), QStringLiteral("Impact"),
                      QStringLiteral("DejaVu Sans Condensed")});
    font.setPixelSize(pixelSize);
    font.setWeight(QFont::Bold);
    font.setStretch(QFont::Condensed);
    return font;
}

// Plain text, so a label never reads its text as rich text; a width and height of 0 are for labels
// that FitLabel sizes once their text is set.
QLabel* FixedLabel(QWidget* parent, const char* name, int left, int top, int width, int height)
{
    auto* label = new QLabel(parent);
    label->setObjectName(name);
    label->setTextFormat(Qt::PlainText);
    label->setGeometry(left, top, width, height);
    return label;
}

// Auto-sized: as large as its text, from its place.
void FitLabel(QLabel* label)
{
    label->resize(label->sizeHint());
}

// A sunken horizontal rule 2 pixels high, drawn 3 pixels below the given top.
void BottomLine(QWidget* parent, int left, int top, int width)
{
    auto* line = new QFrame(parent);
    line->setFrameStyle(QFrame::HLine | QFrame::Sunken);
    line->setGeometry(left, top + 3, width, 2);
}

} // namespace

std::string GetFileVersionString(const std::string& FileName)
{
    // Only a std::exception is turned into a message and ""; anything else thrown while reading
    // passes on to the caller.
    try {
        return ReadFileVersion(FileName);
    } catch (const std::exception& e) {
        ShowMessage(LoadStr(sVersionInfoError) + e.what());
        return "";
    }
}

std::string RunningExecutable()
{
    // encodeName gives the path in the local 8-bit file name encoding, as the file functions
    // expect it.
    return QFile::encodeName(QCoreApplication::applicationFilePath()).toStdString();
}

TFrmAbout::TFrmAbout(QWidget* owner, const std::string& executable)
    : QDialog(owner, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint)
{
    LoadDialogResources();
    setObjectName("FrmAbout");
    setFont(DialogFont());
    setFixedSize(439, 306);

    // Margins of 5 on the left, top and bottom; the rest holds the content.
    auto* content = new QWidget(this);
    // Width 434 from x 5 reaches the window's right edge; height 296 from y 5 ends at 301, leaving
    // 5 below.
    content->setGeometry(5, 5, 439 - 5, 306 - 10);

    auto* panel5 = new QFrame(content);
    panel5->setObjectName("Panel5");
    panel5->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    panel5->setGeometry(0, 0, 180, content->height());
    auto* image1 = new QLabel(panel5);
    image1->setObjectName("Image1");
    image1->setScaledContents(true);
    image1->setPixmap(QPixmap(QStringLiteral(":/dialogs/about-banner.png")));
    // One pixel inside the panel on each side keeps the sunken frame visible around the scaled
    // banner.
    image1->setGeometry(1, 1, 178, content->height() - 2);

    LabelApp = FixedLabel(content, "LabelApp", 200, 4, 209, 17);
    LabelApp->setFont(TitleFont(16));
    LabelSystem = FixedLabel(content, "LabelSystem", 200, 14, 177, 81);
    LabelSystem->setFont(TitleFont(40));
    // Word wrap lets a long system name take several lines within the label's 81 pixels.
    LabelSystem->setWordWrap(true);
    // Zero-sized here; FormCreate gives it its text and FitLabel its size.
    LabelVersion = FixedLabel(content, "LabelVersion", 200, 114, 0, 0);
    LabelCopyright = FixedLabel(content, "LabelCopyright", 200, 128, 0, 0);
    BottomLine(content, 200, 152, 225);
    BottomLine(content, 224, 160, 201);
    LabelMsg = FixedLabel(content, "LabelMsg", 272, 176, 153, 65);
    LabelMsg->setWordWrap(true);
    LabelMsg->setAlignment(Qt::AlignRight | Qt::AlignTop);

    auto* image2 = new QLabel(content);
    image2->setObjectName("Image2");
    image2->setPixmap(QPixmap(QStringLiteral(":/dialogs/about-seal.png")));
    image2->setGeometry(191, 253, 66, 35);

    ButtonOK = new QPushButton(content);
    ButtonOK->setObjectName("ButtonOK");
    ButtonOK->setGeometry(352, 256, 75, 25);
    ButtonOK->setDefault(true);
    connect(ButtonOK, &QPushButton::clicked, this, &TFrmAbout::ButtonOKClick);

    // Must follow the creation of every label and the button, since FormCreate writes to all of
    // them.
    FormCreate(executable);

    // Centred on the owner; with no owner the window system places it.
    if (owner)
        move(owner->geometry().center() - QPoint(width() / 2, height() / 2));
}

void TFrmAbout::FormCreate(const std::string& executable)
{
    const std::string title = ApplicationTitle();
    setWindowTitle(FromAnsi(LoadStr(sAboutTitle) + title));
    LabelApp->setText(FromAnsi(title));
    LabelSystem->setText(LoadQStr(sSystemName));
    // When the version cannot be read, GetFileVersionString gives "" and only the prefix is shown.
    LabelVersion->setText(FromAnsi(LoadStr(sVersionLabel) + GetFileVersionString(executable)));
    // Sized after setText, because the size hint depends on the text just set.
    FitLabel(LabelVersion);
    LabelCopyright->setText(QString::fromUtf8(kCopyright));
    FitLabel(LabelCopyright);
    ButtonOK->setText(LoadQStr(sButtonOK));
    LabelMsg->setText(QString::fromUtf8(kNotice));
}

void TFrmAbout::ButtonOKClick()
{
    accept();
}

void ShowAbout(QWidget* owner)
{
    TFrmAbout about(owner);
    // Scripted: the window is built so its texts can be recorded, converted to Windows-1252, and
    // the function returns without showing it.
    if (TPrompts::Scripted()) {
        TPrompts::Record(TPromptRecord{TPromptKind::pkWindow, ToAnsi(about.LabelVersion->text()),
                                       ToAnsi(about.windowTitle()), "", ""});
        return;
    }
    // Blocks until OK or closing; the window is destroyed when the function returns.
    about.exec();
}
