/*
 * Answers the backside question on the main socket from a table. The constructor installs a
 * handler that parses each text and passes matching events to answer(), which logs the question,
 * looks up its pair and replies at once, later or not at all. Other events get no reply from here.
 */
#include "BacksideAnswers.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QTimer>

namespace NimbraPro::Sim {

namespace {

const QString BacksideEvent = QStringLiteral("is-backside-required");

QString keyOf(const QString &type, const QString &country)
{
    // Lookups are exact and case-sensitive: "passport" and "us" make "passport/us", which an entry
    // stored for "US" does not match.
    return type + QLatin1Char('/') + country;
}

} // namespace

BacksideAnswers::BacksideAnswers(SocketEndpoints &endpoints, QObject *parent)
    : QObject(parent)
    , m_endpoints(&endpoints)
{
    endpoints.setBacksideAnswer(std::nullopt);
    endpoints.setTextHandler(
        SocketEndpoints::Endpoint::Main, [this](const SocketServer::Connection &, const QString &text) -> QStringList {
            const std::optional<SocketEndpoints::Event> event = SocketEndpoints::parseEvent(text);
            if (!event || event->name != BacksideEvent)
                return {};
            return answer(*event);
        });
}

BacksideAnswers::~BacksideAnswers()
{
    if (m_endpoints)
        m_endpoints->setTextHandler(SocketEndpoints::Endpoint::Main, {});
}

void BacksideAnswers::set(const QString &type, const QString &country, Answer answer)
{
    m_answers.insert(keyOf(type, country), answer);
}

QStringList BacksideAnswers::answer(const SocketEndpoints::Event &event)
{
    const QJsonObject question = event.payload.toObject();
    const QString key = keyOf(question.value(QStringLiteral("supported_types")).toString(),
        question.value(QStringLiteral("country")).toString());
    // Logged before the lookup, so questions() also lists those that get no answer.
    m_questions.append(key);
    const Answer answer = m_answers.value(key, m_fallback);
    if (!answer.required)
        return {};
    const QJsonObject reply { { QStringLiteral("isBacksideProofRequired"), *answer.required } };
    // An immediate reply is a complete frame, such as
    // 42["is-backside-required",{"isBacksideProofRequired":false}].
    if (answer.delayMs <= 0)
        return { QStringLiteral("42[\"%1\",%2]")
                     .arg(BacksideEvent, QString::fromUtf8(QJsonDocument(reply).toJson(QJsonDocument::Compact))) };
    // Having this as the context cancels a pending answer when the object is destroyed.
    QTimer::singleShot(answer.delayMs, this, [this, reply] {
        if (m_endpoints)
            m_endpoints->sendEvent(SocketEndpoints::Endpoint::Main, BacksideEvent, reply);
    });
    return {};
}

} // namespace NimbraPro::Sim
