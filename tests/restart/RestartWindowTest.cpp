// The restart window: its settings, its four steps of a second, the close
// half a second after the last, and the message it shows when the client
// cannot be started.
#include <QtTest>

#include <QElapsedTimer>
#include <QLabel>
#include <QMessageBox>
#include <QProgressBar>
#include <QTimer>

#include "ProgramFolder.h"
#include "Reiniciar.h"
#include "TempFolder.h"

// Each private slot is a test case run by QTEST_MAIN, and Qt calls cleanup after each one.
class RestartWindowTest : public QObject {
    Q_OBJECT

private slots:
    // Clears the program folder, so that a later test does not look in a folder that has already
    // been removed.
    void cleanup() { SetProgramFolder(""); }

    void TheWindowIsTheSmallAlwaysOnTopProgressWindow()
    {
        TfrmReiniciar window;
        QCOMPARE(window.windowTitle(), QString::fromUtf8("Velsora - Aguarde"));
        QCOMPARE(window.size(), QSize(321, 47));
        QCOMPARE(window.minimumSize(), window.maximumSize());
        QVERIFY(window.windowFlags() & Qt::WindowStaysOnTopHint);
        QVERIFY(!(window.windowFlags() & Qt::WindowMinMaxButtonsHint));
        QCOMPARE(window.Label1->text(), QString::fromUtf8("Reiniciando o aplicativo..."));
        QCOMPARE(window.Label1->pos(), QPoint(8, 8));
        QCOMPARE(window.ProgressBar1->geometry(), QRect(8, 24, 305, 17));
        QCOMPARE(window.ProgressBar1->minimum(), 0);
        QCOMPARE(window.ProgressBar1->maximum(), 100);
        QCOMPARE(window.ProgressBar1->value(), 0);
        QCOMPARE(window.Timer1->interval(), 1000);
        QVERIFY(window.Timer1->isActive());
        // Four steps of 25 take the bar from 0 to its maximum of 100.
        QCOMPARE(StepCount, 4);
    }

    void AClientThatCannotStartIsShownWithItsReasonAfterTheFullCourse()
    {
        TTempFolder folder;  // no client in it
        // Set before the window is built, since its timer starts in the constructor, and the
        // client's path shown later comes from this folder.
        SetProgramFolder(folder.Path());
        QElapsedTimer clock;
        clock.start();
        TfrmReiniciar window;
        window.show();

        QList<QPair<int, qint64>> steps;
        // Records each value the bar takes, with the milliseconds elapsed since the clock started.
        connect(window.ProgressBar1, &QProgressBar::valueChanged, this,
                [&](int value) { steps.append({value, clock.elapsed()}); });
        QString shown;
        qint64 shownAt = 0;
        bool hiddenWhenShown = false;
        QTimer watch;
        // The message box runs its own modal loop, so a 20 ms timer firing inside that loop reads
        // the box, notes whether the window was already hidden, and accepts the box so that the
        // loop ends.
        connect(&watch, &QTimer::timeout, this, [&] {
            if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                shown = box->text();
                shownAt = clock.elapsed();
                hiddenWhenShown = window.isHidden();
                box->accept();
            }
        });
        watch.start(20);
        // Lets events run for up to 10 seconds, until the box has been read.
        QTRY_VERIFY_WITH_TIMEOUT(!shown.isEmpty(), 10000);

        QCOMPARE(steps.size(), 4);
        for (int i = 0; i < 4; ++i) {
            // Step i carries 25 times (i + 1) at about i + 1 seconds: the third step, i = 2, must
            // read 75 between 2950 and 3599 ms.
            QCOMPARE(steps[i].first, 25 * (i + 1));
            QVERIFY2(steps[i].second >= 1000 * (i + 1) - 50 && steps[i].second < 1000 * (i + 1) + 600,
                     qPrintable(QString::number(steps[i].second)));
        }
        QVERIFY(!window.Timer1->isActive());
        // About 4000 ms for the last step, plus the half-second close.
        QVERIFY2(shownAt >= 4450 && shownAt < 6000, qPrintable(QString::number(shownAt)));
        QVERIFY(hiddenWhenShown);
        // The folder path ends with a slash, so the client's name follows it directly; the reason
        // is the system's text for a missing file.
        QCOMPARE(shown, QString::fromUtf8("Não foi possível iniciar o aplicativo \"%1Quenvar\".\nNo such file or directory")
                            .arg(QString::fromStdString(folder.Path())));
        QCOMPARE(window.ProgressBar1->value(), 100);
    }
};

QTEST_MAIN(RestartWindowTest)
#include "RestartWindowTest.moc"
