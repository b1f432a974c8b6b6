// The program's help: HTML pages and pictures packed in one zip archive,
// shown in a non-modal window with Topics, Back and Forward. A caller names a
// page (a "topic", the page's name inside the archive) and shows the window.
#pragma once

#include <string>

#include <QObject>
#include <QWidget>

#include "Classes.h"
#include "ZipFile.h"

class QLabel;
class THelp;
class THtmlView;
class TPanelButton;

// The help window. Closing it only hides it: page and history stay.
class TFrmHelp : public QWidget {
    Q_OBJECT

public:
    explicit TFrmHelp(THelp* helpComponent);

    THelp* HelpComponent;

    // The topics shown, each once (letter case ignored), in the order first shown.
    const TStringList& History() const { return FHistory; }
    int HistoryIndex() const { return FHistoryIndex; }
    const std::string& CurrentDoc() const { return FCurrentDoc; }

    THtmlView* HTMLView() const { return FHTMLView; }
    QWidget* TopicButton() const;
    QWidget* BackButton() const;
    QWidget* ForwardButton() const;

    void ShowTopic(const std::string& topic);

    void ButtonContentsClick();
    void ButtonBackClick();
    void ButtonForwardClick();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void HTMLViewProcessing(bool on);
    void HTMLViewHotSpotClick(const QString& target, bool* handled);
    void LoadNotFoundPage(const char* what, const QString& name);
    void SetButtons();
    void EnableBack(bool enabled);
    void EnableForward(bool enabled);

    THtmlView* FHTMLView = nullptr;
    TPanelButton* FTopicButton = nullptr;
    TPanelButton* FBackButton = nullptr;
    TPanelButton* FForwardButton = nullptr;
    TStringList FHistory;
    int FHistoryIndex = 0;
    std::string FCurrentDoc;
};

class THelp : public QObject {
    Q_OBJECT

public:
    explicit THelp(QObject* owner = nullptr);
    ~THelp() override;

    const std::string& Contents() const { return FContents; }
    void SetContents(const std::string& topic) { FContents = topic; }

    const std::string& CurrentTopic() const { return FCurrentTopic; }
    // Stores the topic and loads it, whether the window is shown or not.
    void SetCurrentTopic(const std::string& topic);

    const std::string& FileName() const { return FFileName; }
    // Opens the archive; EZipError when it exists but cannot be read, and the
    // help then stays without archive.
    void SetFileName(const std::string& fileName);
    bool FileMissing() const { return FFileMissing; }

    int Height() const;
    void SetHeight(int height);
    int Width() const;
    void SetWidth(int width);
    bool TopMost() const { return FTopMost; }
    void SetTopMost(bool topMost);
    bool Visible() const;
    void SetVisible(bool visible);

    // Shows the window without making it modal and brings it to the front.
    // The first time it is centred over the main window. Called from a modal
    // dialog, the window stays usable beside it.
    void Show();
    void ShowTopic(const std::string& topic);

    // The archive entry of that name; empty without archive or entry.
    std::string Extract(const std::string& name) const;

    TFrmHelp* HelpForm() const { return FHelpForm; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void AttachToModalDialog();
    void DetachFromModalDialog();

    TFrmHelp* FHelpForm = nullptr;
    TZipFile FZipFile;
    bool FFileMissing = true;
    bool FTopMost = false;
    std::string FContents;
    std::string FCurrentTopic;
    std::string FFileName;
    QWidget* FModalOwner = nullptr;
    bool FPlaced = false;
};

// The not-found page: message 65284 with "arquivo" or "documento" and the
// archive's path or the topic, both HTML-escaped.
QString HelpNotFoundPage(const char* what, const QString& name);
