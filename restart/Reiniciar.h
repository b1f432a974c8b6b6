// The restart program's only window: a progress bar that fills in four steps
// of a second, then, half a second later, the window closes and the client
// is started again from this program's own folder.
#pragma once

#include <QWidget>

class QCloseEvent;
class QLabel;
class QProgressBar;
class QTimer;

// The number of progress steps.
extern int StepCount;

class TfrmReiniciar : public QWidget {
    Q_OBJECT

public:
    explicit TfrmReiniciar(QWidget* parent = nullptr);

    QLabel* Label1 = nullptr;
    QProgressBar* ProgressBar1 = nullptr;
    QTimer* Timer1 = nullptr;

    // The client: the file "Quenvar" in this program's folder.
    static std::string ClientPath();

protected:
    // The program ends with this window; what the window does as it goes
    // (FormDestroy) runs once it is hidden.
    void closeEvent(QCloseEvent* event) override;

private slots:
    void Timer1Timer();

private:
    void FormCreate();
    // Starts the client, detached, in its folder and without arguments; a
    // start that fails is shown with its reason.
    void FormDestroy();

    bool FDestroyed = false;
};
