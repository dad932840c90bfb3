/*
 * Judges camera frames arriving as JSON text on the auto-capture socket and produces the JSON
 * verdicts sent back. The constructor hooks onText() into the endpoints, and the setters only
 * change state that onText() reads on the next message. Each JSON object is recorded first, then
 * passes the disconnect and drop rules, the token check, the hold, the script and last the image
 * content. The reply is returned at once or sent later by connection id.
 */
#include "AutoCaptureVerdicts.h"

#include <QCryptographicHash>
#include <QJsonDocument>
#include <QTimer>
#include <cmath>

namespace NimbraPro::Sim {

// Only "result" is written unconditionally; unset optionals and empty strings leave their key out.
// The default accept() gives {"clear_conf":"0.9","result":true}, with the confidence as text, not
// as a number.
QJsonObject AutoCaptureVerdicts::Verdict::toJson() const
{
    QJsonObject object;
    object.insert(QStringLiteral("result"), result);
    if (clearConf)
        object.insert(QStringLiteral("clear_conf"), *clearConf);
    if (!errorKey.isEmpty())
        object.insert(QStringLiteral("error_key"), errorKey);
    if (!side.isEmpty())
        object.insert(QStringLiteral("side"), side);
    if (facePoints)
        object.insert(QStringLiteral("face_points"), *facePoints);
    if (message)
        object.insert(QStringLiteral("message"), *message);
    return object;
}

AutoCaptureVerdicts::Verdict AutoCaptureVerdicts::Verdict::accept(const QString &confidence, const QString &side)
{
    Verdict verdict;
    verdict.clearConf = confidence;
    verdict.side = side;
    return verdict;
}

AutoCaptureVerdicts::Verdict AutoCaptureVerdicts::Verdict::decline(const QString &errorKey)
{
    Verdict verdict;
    verdict.result = false;
    verdict.errorKey = errorKey;
    return verdict;
}

AutoCaptureVerdicts::AutoCaptureVerdicts(SocketEndpoints &endpoints, QObject *parent)
    : QObject(parent)
    , m_endpoints(&endpoints)
{
    endpoints.setTextHandler(SocketEndpoints::Endpoint::AutoCapture,
        [this](const SocketServer::Connection &connection, const QString &text) { return onText(connection, text); });
}

AutoCaptureVerdicts::~AutoCaptureVerdicts()
{
    // The handler captures this, so it has to be removed before the object goes; the pointer is
    // null when the endpoints were destroyed first.
    if (m_endpoints)
        m_endpoints->setTextHandler(SocketEndpoints::Endpoint::AutoCapture, {});
}

void AutoCaptureVerdicts::setScript(const QList<Verdict> &verdicts)
{
    // The index restarts with the new list. appendScript() leaves it alone, so a verdict appended
    // after the script ran out is the next one used.
    m_script = verdicts;
    m_scriptIndex = 0;
}

void AutoCaptureVerdicts::setLatency(double seconds, DelayRunner runner)
{
    m_latency = seconds;
    m_runner = std::move(runner);
}

int AutoCaptureVerdicts::invalidTokens() const
{
    int count = 0;
    for (const Frame &frame : m_frames)
        count += frame.tokenValid ? 0 : 1;
    return count;
}

QList<SocketEndpoints::Event> AutoCaptureVerdicts::frameServerEvents() const
{
    if (!m_endpoints)
        return {};
    return m_endpoints->events(SocketEndpoints::Endpoint::FrameServer, QStringLiteral("capture_frame"));
}

QString AutoCaptureVerdicts::expectedToken(const QString &frame, const QString &reference, const QString &constant)
{
    // The three parts are joined without separators, and the digest is lower-case hex. onText()
    // compares it exactly, so an upper-case token does not match.
    return QString::fromLatin1(
        QCryptographicHash::hash((frame + reference + constant).toUtf8(), QCryptographicHash::Sha256).toHex());
}

AutoCaptureVerdicts::Verdict AutoCaptureVerdicts::contentVerdict(const QImage &image, bool face)
{
    if (image.isNull())
        return Verdict::decline(face ? QStringLiteral("face_not_in_oval") : QStringLiteral("blurred_document"));
    // Mean brightness and spread over a small sample of the frame.
    const QImage sample = image.scaled(32, 32).convertToFormat(QImage::Format_Grayscale8);
    double sum = 0;
    double squares = 0;
    for (int y = 0; y < sample.height(); ++y) {
        const uchar *line = sample.constScanLine(y);
        for (int x = 0; x < sample.width(); ++x) {
            sum += line[x];
            squares += double(line[x]) * line[x];
        }
    }
    const double count = sample.width() * sample.height();
    const double mean = sum / count;
    // The standard deviation is the root of the mean square less the squared mean. Rounding can
    // push that difference just below zero on a uniform image, and the root would then be NaN.
    const double spread = std::sqrt(std::max(0.0, squares / count - mean * mean));
    if (mean < 20)
        return Verdict::decline(face ? QStringLiteral("face_not_clear") : QStringLiteral("blurred_document"));
    // A spread of 40 gives 0.5 + 0.2, sent as "0.70"; from a spread of 98 upwards the cap holds it
    // at "0.99".
    Verdict verdict = Verdict::accept(QString::number(std::min(0.99, 0.5 + spread / 200.0), 'f', 2));
    if (face) {
        // The box is centred and uses the full frame's pixels, not the sample's: 640 by 480 gives
        // [32, 48, 576, 384].
        const int width = image.width() * 9 / 10;
        const int height = image.height() * 8 / 10;
        verdict.facePoints = QJsonArray { (image.width() - width) / 2, (image.height() - height) / 2, width, height };
    }
    return verdict;
}

QStringList AutoCaptureVerdicts::onText(const SocketServer::Connection &connection, const QString &text)
{
    const QJsonDocument document = QJsonDocument::fromJson(text.toUtf8());
    // Text that is no JSON object is not recorded either, so it does not advance the frame numbers
    // used below.
    if (!document.isObject())
        return {};
    Frame frame;
    frame.message = document.object();
    frame.path = connection.path;
    const QString base64 = frame.message.value(QStringLiteral("frame")).toString();
    // The token covers the frame text exactly as received, so it is checked before the line breaks
    // are taken out.
    frame.tokenValid = frame.message.value(QStringLiteral("token")).toString()
        == expectedToken(base64, frame.message.value(QStringLiteral("reference")).toString(), m_constant);
    QByteArray encoded = base64.toLatin1();
    // The strict decoding below rejects line breaks. Any other bad character yields empty data and
    // so a null image, which contentVerdict() declines.
    encoded.replace("\r\n", "");
    const QImage image
        = QImage::fromData(QByteArray::fromBase64(encoded, QByteArray::AbortOnBase64DecodingErrors), "JPEG");
    frame.imageSize = image.size();
    const int number = int(m_frames.size());
    m_frames.append(frame);

    // With a limit of 3, frames 0 and 1 go on to the rules below and frame 2 closes its
    // connection. The count spans connections, so each later frame closes its own as well.
    if (m_disconnectAfter && number + 1 >= *m_disconnectAfter) {
        const int id = connection.id;
        QPointer<SocketEndpoints> endpoints = m_endpoints;
        // Closing waits for the event loop, so this handler has returned before the connection
        // goes away.
        QTimer::singleShot(0, this, [endpoints, id] {
            if (endpoints)
                endpoints->server().closeConnection(id);
        });
        return {};
    }
    if (m_dropped.contains(number))
        return {};

    Verdict verdict;
    // The order matters: a frame with a wrong token, or one that arrives while held, does not use
    // up a script entry.
    if (!frame.tokenValid) {
        verdict = Verdict::decline(QStringLiteral("invalid_token"));
    } else if (m_held) {
        verdict = Verdict::decline(QStringLiteral("hold_still"));
    } else if (m_scriptIndex < m_script.size()) {
        verdict = m_script.at(m_scriptIndex++);
    } else if (m_contentVerdicts) {
        verdict = contentVerdict(image, connection.path.startsWith(QLatin1String("/face")));
    } else {
        return {};
    }
    const QString reply = QString::fromUtf8(QJsonDocument(verdict.toJson()).toJson(QJsonDocument::Compact));
    if (m_latency <= 0)
        return { reply };
    const int id = connection.id;
    QPointer<SocketEndpoints> endpoints = m_endpoints;
    // The task holds the guarded endpoints pointer and not this, because a runner may keep it
    // longer than this object lives.
    auto send = [endpoints, id, reply] {
        if (endpoints)
            endpoints->server().send(id, reply);
    };
    if (m_runner)
        m_runner(m_latency, send);
    else
        QTimer::singleShot(int(m_latency * 1000), this, send);
    return {};
}

} // namespace NimbraPro::Sim
