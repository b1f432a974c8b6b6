/*
 * Displays HTML with no navigation of its own. LoadFromString wraps setHtml in Processing(true)
 * and Processing(false), and LoadFromBytes decodes the bytes and then takes the same path.
 * Resources come from the provider, and link clicks are offered to HotSpotClick before any
 * scrolling.
 */
#include "HtmlView.h"

#include <QImage>
#include <QStringDecoder>

THtmlView::THtmlView(QWidget* parent) : QTextBrowser(parent)
{
    // Links are only reported through anchorClicked and never opened by the browser.
    setOpenLinks(false);
    setOpenExternalLinks(false);
    connect(this, &QTextBrowser::anchorClicked, this, &THtmlView::LinkActivated);
}

void THtmlView::LoadFromString(const QString& html)
{
    emit Processing(true);
    setHtml(html);
    emit Processing(false);
}

void THtmlView::LoadFromBytes(const std::string& bytes)
{
    const QByteArray data(bytes.data(), static_cast<qsizetype>(bytes.size()));
    // Only the first 1024 bytes are searched, ignoring case, for a charset declaration.
    const bool declared = data.left(1024).toLower().contains("charset");
    QStringDecoder decoder = declared ? QStringDecoder::decoderForHtml(data) : QStringDecoder();
    if (!decoder.isValid())
        decoder = QStringDecoder(QStringDecoder::Latin1);
    LoadFromString(decoder.decode(data));
}

QVariant THtmlView::loadResource(int type, const QUrl& name)
{
    const std::string bytes = FProvider ? FProvider(name.toString().toStdString()) : std::string();
    if (type == QTextDocument::ImageResource) {
        QImage image;
        if (!bytes.empty())
            image.loadFromData(reinterpret_cast<const uchar*>(bytes.data()), static_cast<int>(bytes.size()));
        // An empty answer would make the document look for a file of that
        // name; a blank pixel shows nothing and ends the search.
        if (image.isNull()) {
            image = QImage(1, 1, QImage::Format_ARGB32);
            image.fill(Qt::transparent);
        }
        return image;
    }
    return QByteArray(bytes.data(), static_cast<qsizetype>(bytes.size()));
}

// Left empty so that setSource never loads anything.
void THtmlView::doSetSource(const QUrl&, QTextDocument::ResourceType) {}

void THtmlView::LinkActivated(const QUrl& link)
{
    const QString target = link.toString();
    bool handled = false;
    emit HotSpotClick(target, &handled);
    // The handler gets the link first; only an unhandled "#" target scrolls.
    if (!handled && target.startsWith(QLatin1Char('#')))
        scrollToAnchor(target.mid(1));
}
