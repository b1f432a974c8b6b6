// The HTML display of the task panel and of the help window. It never
// follows a link and never reads a file: pages are given to it as text, the
// pictures and style sheets they name come from a provider, and a click on
// a link is reported for the owner to act on.
#pragma once

#include <functional>
#include <string>

#include <QTextBrowser>

class THtmlView : public QTextBrowser {
    Q_OBJECT

public:
    // Bytes of the named resource; empty when there is none.
    using TResourceProvider = std::function<std::string(const std::string& name)>;

    explicit THtmlView(QWidget* parent = nullptr);

    void SetResourceProvider(TResourceProvider provider) { FProvider = std::move(provider); }

    void LoadFromString(const QString& html);
    // A page as stored: the charset of its meta tag decides, Latin-1 without one.
    void LoadFromBytes(const std::string& bytes);

    QVariant loadResource(int type, const QUrl& name) override;

public slots:
    // The browser's own navigation would read files; there is none here.
    void backward() override {}
    void forward() override {}
    void home() override {}
    void reload() override {}

signals:
    // A link was clicked. A target left unhandled that starts with "#" moves
    // to that anchor of the page shown; any other is ignored.
    void HotSpotClick(const QString& target, bool* handled);
    // True when a page starts loading, false when it is in.
    void Processing(bool on);

protected:
    void doSetSource(const QUrl& name, QTextDocument::ResourceType type) override;

private:
    void LinkActivated(const QUrl& link);

    TResourceProvider FProvider;
};
