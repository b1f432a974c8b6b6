// Looks for a picture on the X screen: grabs the whole screen, optionally
// keeps the grab as a PNG file, and reports whether the picture is shown
// anywhere on it, pixel for pixel where the picture is opaque. The real
// client's test uses it to tell an item that shows its icon from one that
// shows only its caption.
//
//   ScreenIcon <picture.png> [<screenshot.png>]
// Exit status 0 when the picture is on the screen, 1 when it is not, 2 on
// a failure of its own.
#include <cstdio>
#include <cstdlib>
#include <vector>

#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QScreen>

namespace {

struct TOpaquePixel {
    int X, Y;
    QRgb Colour;
};

bool Near(QRgb a, QRgb b)
{
    constexpr int tolerance = 8;
    return std::abs(qRed(a) - qRed(b)) <= tolerance && std::abs(qGreen(a) - qGreen(b)) <= tolerance &&
           std::abs(qBlue(a) - qBlue(b)) <= tolerance;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s <picture.png> [<screenshot.png>]\n", argv[0]);
        return 2;
    }
    QGuiApplication application(argc, argv);
    const QImage picture = QImage(QString::fromLocal8Bit(argv[1])).convertToFormat(QImage::Format_ARGB32);
    QScreen* screen = QGuiApplication::primaryScreen();
    if (picture.isNull() || screen == nullptr) {
        std::fprintf(stderr, "no picture or no screen\n");
        return 2;
    }
    const QImage shot = screen->grabWindow(0).toImage().convertToFormat(QImage::Format_RGB32);
    if (argc > 2 && !shot.save(QString::fromLocal8Bit(argv[2])))
        std::fprintf(stderr, "the screenshot could not be kept\n");

    // Only the fully opaque pixels are compared: the others blend with
    // whatever lies below.
    std::vector<TOpaquePixel> opaque;
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x)
            if (qAlpha(picture.pixel(x, y)) == 255)
                opaque.push_back({x, y, picture.pixel(x, y)});
    if (opaque.size() < 50) {
        std::fprintf(stderr, "the picture has too few opaque pixels to be told apart\n");
        return 2;
    }

    for (int top = 0; top + picture.height() <= shot.height(); ++top) {
        for (int left = 0; left + picture.width() <= shot.width(); ++left) {
            bool all = true;
            for (const TOpaquePixel& p : opaque) {
                if (!Near(shot.pixel(left + p.X, top + p.Y), p.Colour)) {
                    all = false;
                    break;
                }
            }
            if (all) {
                std::printf("shown at %d,%d\n", left, top);
                return 0;
            }
        }
    }
    std::printf("not shown\n");
    return 1;
}
