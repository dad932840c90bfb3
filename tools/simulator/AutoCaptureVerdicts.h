#pragma once

#include "SocketEndpoints.h"

#include <QImage>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <functional>
#include <optional>

namespace NimbraPro::Sim {

// The auto-capture service's side of automatic capture, on the "/face" and "/document" socket
// paths: it reads each frame message, recomputes its token (SHA-256 of the frame text, the
// reference and the shared integrity constant) and answers with a verdict.
//
// Verdicts come from a script, in turn, and then from the frame's content: a frame that is no
// JPEG, or that is too dark, is declined ("blurred_document" / "face_not_in_oval"); any other
// is accepted with a confidence from its contrast, and for faces a face box covering 90 % by
// 80 % of the frame. A frame with a wrong token is declined with "invalid_token".
//
// Replies may be delayed, dropped for chosen frames, or the connection closed after a number
// of frames. Everything received is kept for the tests; the frame server's "capture_frame"
// events are read from the endpoints' records.
class AutoCaptureVerdicts : public QObject
{
    Q_OBJECT
public:
    struct Verdict
    {
        bool result = true;
        std::optional<QString> clearConf; // "0.9"
        QString errorKey;
        QString side; // "front" / "back"; empty: none
        std::optional<QJsonArray> facePoints; // [x, y, width, height]
        std::optional<QString> message;

        QJsonObject toJson() const;
        static Verdict accept(const QString &confidence = QStringLiteral("0.9"), const QString &side = QString());
        static Verdict decline(const QString &errorKey);
    };

    // One frame message as received.
    struct Frame
    {
        QJsonObject message;
        QString path;
        bool tokenValid = false;
        QSize imageSize; // of the decoded JPEG; empty when it was none
    };

    using DelayRunner = std::function<void(double seconds, std::function<void()> task)>;

    // Takes over the auto-capture text handler of `endpoints`.
    explicit AutoCaptureVerdicts(SocketEndpoints &endpoints, QObject *parent = nullptr);
    ~AutoCaptureVerdicts() override;

    // The constant the kit is configured with.
    void setIntegrityConstant(const QString &constant) { m_constant = constant; }
    // Verdicts used in turn before the content decides.
    void setScript(const QList<Verdict> &verdicts);
    void appendScript(const Verdict &verdict) { m_script.append(verdict); }
    // Seconds between a frame and its reply; runs through `runner` (a virtual clock in tests).
    void setLatency(double seconds, DelayRunner runner = {});
    // Frames (counted from 0 over all connections) that get no reply.
    void setDroppedFrames(const QSet<int> &frames) { m_dropped = frames; }
    // After this many frames the connection is closed (no reply to the last); none: never.
    void setDisconnectAfter(std::optional<int> frames) { m_disconnectAfter = frames; }
    // Content verdicts: whether frames pass without a script (default: yes).
    void setContentVerdicts(bool enabled) { m_contentVerdicts = enabled; }
    // While held, frames with a valid token are declined with "hold_still", and neither the
    // script nor the content is used: a service that has not judged the view yet.
    void setHeld(bool held) { m_held = held; }

    const QList<Frame> &frames() const { return m_frames; }
    int invalidTokens() const;
    // The "capture_frame" events the frame server recorded.
    QList<SocketEndpoints::Event> frameServerEvents() const;

    // The token the service expects for a message.
    static QString expectedToken(const QString &frame, const QString &reference, const QString &constant);
    // The content verdict for a decoded frame (a null image when it was none).
    static Verdict contentVerdict(const QImage &image, bool face);

private:
    QStringList onText(const SocketServer::Connection &connection, const QString &text);

    QPointer<SocketEndpoints> m_endpoints;
    QString m_constant;
    QList<Verdict> m_script;
    int m_scriptIndex = 0;
    double m_latency = 0;
    DelayRunner m_runner;
    QSet<int> m_dropped;
    std::optional<int> m_disconnectAfter;
    bool m_contentVerdicts = true;
    bool m_held = false;
    QList<Frame> m_frames;
};

} // namespace NimbraPro::Sim
