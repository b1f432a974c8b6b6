/*
 * Builds the fixed-size restart window and advances its progress bar once a second. Half a second
 * after the bar is full, the window closes, and on the first close it starts the client, showing a
 * box when that start fails. StepCount is shared state that FormCreate sets before the timer
 * starts, and Timer1Timer divides by it. A close by the user at any point also starts the client.
 */
#include "Reiniciar.h"

#include <QApplication>
#include <QCloseEvent>
#include <QLabel>
#include <QMessageBox>
#include <QProgressBar>
#include <QScreen>
#include <QTimer>

#include "ProgramFolder.h"
#include "ShellStart.h"

int StepCount = 0;

namespace {

// In place of the blocking pause after the last step: the window stays
// responsive meanwhile, and closes as late.
constexpr int kClosePauseMs = 500;

}  // namespace

TfrmReiniciar::TfrmReiniciar(QWidget* parent) : QWidget(parent)
{
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                   Qt::WindowCloseButtonHint | Qt::WindowStaysOnTopHint);
    setWindowTitle(QString::fromUtf8("Velsora - Aguarde"));
    QFont dialogFont = font();
    dialogFont.setPixelSize(11);  // 8 points at 96 dpi
    setFont(dialogFont);
    setFixedSize(321, 47);

    Label1 = new QLabel(QString::fromUtf8("Reiniciando o aplicativo..."), this);
    Label1->setObjectName("Label1");
    Label1->move(8, 8);
    Label1->adjustSize();
    ProgressBar1 = new QProgressBar(this);
    ProgressBar1->setObjectName("ProgressBar1");
    ProgressBar1->setGeometry(8, 24, 305, 17);
    ProgressBar1->setTextVisible(false);
    Timer1 = new QTimer(this);
    Timer1->setObjectName("Timer1");
    Timer1->setInterval(1000);
    // Steps of a second each, not a second give or take five percent.
    Timer1->setTimerType(Qt::PreciseTimer);
    connect(Timer1, &QTimer::timeout, this, &TfrmReiniciar::Timer1Timer);

    // Centred on the primary screen's free area; without a screen the window keeps its default
    // place.
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        QRect frame(QPoint(), size());
        frame.moveCenter(screen->availableGeometry().center());
        move(frame.topLeft());
    }
    FormCreate();
    // Started only after FormCreate, so the first tick never divides by the zero that StepCount
    // starts at.
    Timer1->start();
}

std::string TfrmReiniciar::ClientPath()
{
    return ProgramFolder() + "Quenvar";
}

void TfrmReiniciar::FormCreate()
{
    StepCount = 4;
    ProgressBar1->setRange(0, 100);
    ProgressBar1->setValue(0);
}

void TfrmReiniciar::Timer1Timer()
{
    // With StepCount 4 each tick adds 25: 25, 50, 75, then 100 after four seconds, and the close
    // follows at 4.5 seconds.
    ProgressBar1->setValue(ProgressBar1->value() + 100 / StepCount);
    if (ProgressBar1->value() == ProgressBar1->maximum()) {
        Timer1->stop();
        QTimer::singleShot(kClosePauseMs, this, &QWidget::close);
    }
}

void TfrmReiniciar::closeEvent(QCloseEvent* event)
{
    event->accept();
    hide();
    // A close may arrive more than once, from the timer's close and from the user; the flag keeps
    // the client from being started twice.
    if (!FDestroyed) {
        FDestroyed = true;
        Timer1->stop();
        FormDestroy();
    }
}

void TfrmReiniciar::FormDestroy()
{
    const std::string folder = ProgramFolder();
    const std::string client = ClientPath();
    const std::string reason = ShellOpenChecked(client, folder);
    if (reason.empty())
        return;
    // Nobody else would tell the user that the client is not coming back.
    QMessageBox box(QMessageBox::Critical, QCoreApplication::applicationName(),
                    QString::fromUtf8("Não foi possível iniciar o aplicativo \"%1\".\n%2")
                        .arg(QString::fromStdString(client), QString::fromStdString(reason)),
                    QMessageBox::Ok);
    box.setObjectName("StartFailure");
    box.exec();
}
