// The About window: the application's title, the system the certificates
// serve, the program's file version, the maker's lines and an OK button.
#pragma once

#include <string>

#include <QDialog>

class QLabel;
class QPushButton;

// The file version of a file as "a.b.c.d", or "" when it has none. A failure
// while reading it is reported in a plain message box (message 65221 and the
// failure's text) and gives "" as well.
std::string GetFileVersionString(const std::string& FileName);

// The full path of the running executable.
std::string RunningExecutable();

class TFrmAbout : public QDialog {
    Q_OBJECT

public:
    // The version shown is read from executable (the running one by default).
    explicit TFrmAbout(QWidget* owner, const std::string& executable = RunningExecutable());

    QLabel* LabelApp;
    QLabel* LabelSystem;
    QLabel* LabelVersion;
    QLabel* LabelCopyright;
    QLabel* LabelMsg;
    QPushButton* ButtonOK;

private:
    void FormCreate(const std::string& executable);
    void ButtonOKClick();
};

// Creates the window with owner, shows it modally and frees it. While
// prompts are scripted the window is built but not shown, and recorded as
// a pkWindow prompt (Text: its version line, Caption: its caption).
void ShowAbout(QWidget* owner);
