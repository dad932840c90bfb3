// Compares a screen's picture with its reference, allowing for font hinting and
// anti-aliasing: a pixel counts as changed only when a colour channel moves by more than
// the channel tolerance, and the pictures match while few enough pixels changed.
//   picturecompare <reference.png> <picture.png> [changed-percent] [channel-tolerance]
// Exits 0 when they match; otherwise 1 with what differed.

#include <QCoreApplication>
#include <QImage>
#include <QTextStream>
#include <cstdlib>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QTextStream err(stderr);
    const QStringList arguments = app.arguments();
    if (arguments.size() < 3) {
        err << "usage: picturecompare <reference.png> <picture.png> [changed-percent] [channel-tolerance]\n";
        return 2;
    }
    const double allowedPercent = arguments.size() > 3 ? arguments.at(3).toDouble() : 1.5;
    const int channelTolerance = arguments.size() > 4 ? arguments.at(4).toInt() : 40;
    const QImage reference = QImage(arguments.at(1)).convertToFormat(QImage::Format_RGB32);
    const QImage picture = QImage(arguments.at(2)).convertToFormat(QImage::Format_RGB32);
    if (reference.isNull() || picture.isNull()) {
        err << "cannot read " << (reference.isNull() ? arguments.at(1) : arguments.at(2)) << "\n";
        return 1;
    }
    if (reference.size() != picture.size()) {
        err << arguments.at(2) << " is " << picture.width() << "x" << picture.height() << ", the reference "
            << reference.width() << "x" << reference.height() << "\n";
        return 1;
    }
    qint64 changed = 0;
    QRect changedArea;
    for (int y = 0; y < reference.height(); ++y) {
        const auto *want = reinterpret_cast<const QRgb *>(reference.constScanLine(y));
        const auto *have = reinterpret_cast<const QRgb *>(picture.constScanLine(y));
        for (int x = 0; x < reference.width(); ++x) {
            if (std::abs(qRed(want[x]) - qRed(have[x])) > channelTolerance
                || std::abs(qGreen(want[x]) - qGreen(have[x])) > channelTolerance
                || std::abs(qBlue(want[x]) - qBlue(have[x])) > channelTolerance) {
                ++changed;
                changedArea |= QRect(x, y, 1, 1);
            }
        }
    }
    const double percent = 100.0 * double(changed) / double(qint64(reference.width()) * reference.height());
    if (percent > allowedPercent) {
        err << arguments.at(2) << " differs from " << arguments.at(1) << ": " << QString::number(percent, 'f', 2)
            << "% of the pixels changed (at most " << allowedPercent << "% may), within " << changedArea.x() << ","
            << changedArea.y() << " " << changedArea.width() << "x" << changedArea.height() << "\n";
        return 1;
    }
    return 0;
}
