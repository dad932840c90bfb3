/*
 * Supplies the set-up data and failure replies that the simulated service endpoints play. Scenario
 * files are read from disk on each call; realisticSetup() takes the set-up out of "flow-start" and
 * merges in the English texts of "phrases". largeSetup() and some failures start from that result
 * and change parts of it. useRealisticSetup() installs the normal case on the endpoints, while
 * script() queues a failing reply on one of them.
 */
#include "FlowScenarios.h"

#include "ServiceEndpoints.h"

#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>

namespace NimbraPro::Sim {

namespace {

using Endpoint = ServiceEndpoints::Endpoint;

// The JSON reply of the first route of a scenario with this method and path.
QJsonObject routeReply(const QJsonObject &scenario, const QString &method, const QString &path)
{
    // The method ignores case, but the path is compared literally: a "*" in it is an ordinary
    // character, not a wildcard. Without a match the result is an empty object.
    for (const QJsonValue &value : scenario.value(QStringLiteral("routes")).toArray()) {
        const QJsonObject route = value.toObject();
        if (route.value(QStringLiteral("method")).toString().compare(method, Qt::CaseInsensitive) == 0
            && route.value(QStringLiteral("path")).toString() == path)
            return route.value(QStringLiteral("json")).toObject();
    }
    return {};
}

// Two-letter codes "aa", "ab", ... for generated countries.
QString generatedCode(int index)
{
    // Index 27 gives "bb". The codes repeat after 676, so index 676 is "aa" again.
    return QString(QChar('a' + (index / 26) % 26)) + QChar('a' + index % 26);
}

} // namespace

QString FlowScenarios::scenarioDirectory()
{
    // The environment variable wins over the directory compiled in, so scenarios can be swapped
    // without a rebuild.
    const QString configured = qEnvironmentVariable("NIMBRA_SIMULATOR_SCENARIOS");
    if (!configured.isEmpty())
        return configured;
    return QStringLiteral(NIMBRA_SIMULATOR_SCENARIOS_DIR);
}

QString FlowScenarios::scenarioPath(const QString &name)
{
    return scenarioDirectory() + QLatin1Char('/') + name + QStringLiteral(".json");
}

// A failure returns an empty object and fills the error if one was passed. On success the error is
// left untouched, so callers should pass in an empty string.
QJsonObject FlowScenarios::loadScenario(const QString &name, QString *error)
{
    QFile file(scenarioPath(name));
    if (!file.open(QIODevice::ReadOnly)) {
        if (error)
            *error = QStringLiteral("cannot read %1: %2").arg(file.fileName(), file.errorString());
        return {};
    }
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(file.readAll(), &parseError);
    if (!document.isObject()) {
        if (error)
            *error = QStringLiteral("%1 is no JSON object: %2").arg(file.fileName(), parseError.errorString());
        return {};
    }
    return document.object();
}

QJsonObject FlowScenarios::realisticSetup(QString *error)
{
    const QJsonObject scenario = loadScenario(QStringLiteral("flow-start"), error);
    // The path has to be spelled as in the scenario file, including its final "*".
    const QJsonObject reply = routeReply(scenario, QStringLiteral("GET"), QStringLiteral("/api/v2/verify/data/*"));
    QJsonObject data = reply.value(QStringLiteral("data")).toObject();
    if (data.isEmpty()) {
        // A message already set by loadScenario() is kept, since it names the real cause; this one
        // is for a file that loaded but lacks the reply.
        if (error && error->isEmpty())
            *error = QStringLiteral("the flow-start scenario has no set-up reply");
        return data;
    }
    // Every phrase a screen reads, in English.
    data.insert(QStringLiteral("translations"),
        mergedTranslations(data.value(QStringLiteral("translations")).toArray(), translations(QStringLiteral("en"))));
    return data;
}

QJsonArray FlowScenarios::translations(const QString &language, QString *error)
{
    const QJsonObject phrases
        = loadScenario(QStringLiteral("phrases"), error).value(QStringLiteral("phrases")).toObject();
    // Each phrase maps language codes to texts. One without a text in this language is left out,
    // so no empty translation can replace an existing one when merged.
    QJsonArray list;
    for (auto it = phrases.begin(); it != phrases.end(); ++it) {
        const QString text = it.value().toObject().value(language.toLower()).toString();
        if (!text.isEmpty())
            list.append(QJsonObject { { "phrase_id", it.key() }, { "translation", text } });
    }
    return list;
}

// Entries of base keep their positions and take the new text where the ids match; the remaining
// texts follow in their own order. Base ids 5 and 7 merged with texts 7 and 9 give 5, the new 7,
// then 9.
QJsonArray FlowScenarios::mergedTranslations(const QJsonArray &base, const QJsonArray &texts)
{
    QHash<QString, QJsonValue> byId;
    // When an id occurs twice in the texts, the later entry replaces the earlier one.
    for (const QJsonValue &entry : texts)
        byId.insert(entry.toObject().value(QStringLiteral("phrase_id")).toString(), entry);
    QJsonArray merged;
    for (const QJsonValue &entry : base) {
        // Ids in base may be numbers or strings. toString() directly on a JSON number would give
        // an empty string, so the value goes through a variant.
        const QString id = entry.toObject().value(QStringLiteral("phrase_id")).toVariant().toString();
        // take() removes the text once it is used, which keeps the second loop from appending it
        // again. A repeated id in base therefore keeps its own entry the second time.
        merged.append(byId.contains(id) ? byId.take(id) : entry);
    }
    for (const QJsonValue &entry : texts) {
        const QString id = entry.toObject().value(QStringLiteral("phrase_id")).toString();
        if (byId.contains(id))
            merged.append(byId.take(id));
    }
    return merged;
}

QJsonObject FlowScenarios::setupReply(const QJsonObject &data)
{
    return QJsonObject { { "error", false }, { "message", "" }, { "data", data } };
}

// Lists in the realistic set-up are replaced, not extended. For every country to have both its
// texts, phrases must be at least twice countries.
QJsonObject FlowScenarios::largeSetup(int countries, int phrases)
{
    QJsonObject data = realisticSetup();
    QJsonArray allowed;
    QJsonArray dialCodes;
    QJsonArray translations;
    for (int index = 0; index < countries; ++index) {
        const QString code = generatedCode(index);
        // Each country owns two neighbouring ids: country 3 has 10006 for the nationality and
        // 10007 for its name. The dial code entry refers to the name.
        const int nationalityPhrase = 10000 + 2 * index;
        allowed.append(QJsonObject { { "iso", code }, { "nicename", QStringLiteral("Country %1").arg(index) },
            { "phrase_id", nationalityPhrase }, { "country_phrase_id", QString::number(nationalityPhrase + 1) } });
        dialCodes.append(
            QJsonObject { { "id", index + 1 }, { "iso", code }, { "nicename", QStringLiteral("Country %1").arg(index) },
                { "phonecode", 100 + index }, { "phrase_id", QString::number(nationalityPhrase + 1) } });
    }
    // The countries' names come first, so every country finds its phrases.
    for (int index = 0; index < phrases; ++index) {
        // With 250 countries and 1000 phrases, the ids run from 10000 to 10499 and then from 20500
        // to 20999, so fillers do not collide with country phrases.
        const int id = index < 2 * countries ? 10000 + index : 20000 + index;
        translations.append(QJsonObject { { "phrase_id", QString::number(id) },
            { "translation", QStringLiteral("<p>Phrase <b>%1</b> of the large set-up</p>").arg(id) } });
    }
    // The request is a copy, so it must be put back after the dial codes are added.
    QJsonObject request = data.value(QStringLiteral("request")).toObject();
    request.insert(QStringLiteral("phone_number"), dialCodes);
    data.insert(QStringLiteral("request"), request);
    data.insert(QStringLiteral("allowed_countries"), allowed);
    data.insert(QStringLiteral("translations"), translations);
    return data;
}

bool FlowScenarios::useRealisticSetup(ServiceEndpoints &endpoints, QString *error)
{
    const QJsonObject data = realisticSetup(error);
    // Returns before any endpoint is touched, so a failed load leaves the earlier set-up in place.
    if (data.isEmpty())
        return false;
    endpoints.setEncryptedId(QLatin1String(EncryptedId));
    endpoints.setSetup(data);
    // No error is passed here, so a failure to load the phrases is not reported to the caller.
    for (const QString &language : { QStringLiteral("en"), QStringLiteral("ar") })
        endpoints.setTranslations(language, translations(language));
    return true;
}

QString FlowScenarios::invalidRequestMessage()
{
    return QStringLiteral("This verification link has expired");
}

QString FlowScenarios::unauthorizedMessage()
{
    return QStringLiteral("Invalid client id or secret key");
}

// Each failure concerns a single endpoint, and the others go on as configured. The count is handed
// on unchanged except for dropped replies.
void FlowScenarios::script(ServiceEndpoints &endpoints, Failure failure, int times)
{
    // The HTTP client sends a request again, once, when its kept-alive connection closes
    // without a reply: a dropped reply is scripted for both tries.
    const int dropTimes = times == 0 ? 0 : 2 * times;
    const auto json
        = [](const QJsonObject &object, int status = 200) { return Reply::json(status, QJsonDocument(object)); };
    switch (failure) {
    case Failure::CreationRequestInvalid:
        endpoints.script(Endpoint::ApiRoot,
            json(QJsonObject { { "error", true }, { "event", "request.invalid" }, { "reference", "" },
                     { "message", "The reference has been used before" } },
                400),
            times);
        return;
    case Failure::CreationUnauthorized:
        endpoints.script(Endpoint::ApiRoot, ServiceEndpoints::errorReply(unauthorizedMessage(), 401), times);
        return;
    // One failure as the user sees it takes two drops, so times 1 scripts 2; zero stays zero.
    case Failure::CreationDropped:
        endpoints.script(Endpoint::ApiRoot, Reply::dropped(), dropTimes);
        return;
    case Failure::CreationWithoutEvent:
        endpoints.script(Endpoint::ApiRoot, json(QJsonObject { { "error", false }, { "message", "Received" } }), times);
        return;
    // Arrives with status 200 and carries only the sealed fields, so the failure shows when the
    // reply is opened and not in the HTTP status.
    case Failure::SealedReplyUnreadable:
        endpoints.script(Endpoint::ApiRoot,
            json(QJsonObject { { "e_data", "bm90IGEgc2VhbGVkIHJlcGx5IGF0IGFsbA==" }, { "e_method", "sha256" } }),
            times);
        return;
    // The text meant for the user sits inside "data", while the outer message is just "invalid".
    // The next case passes the same text to errorReply() instead.
    case Failure::SetupInvalidRequest:
        endpoints.script(Endpoint::VerificationData,
            json(QJsonObject { { "error", true }, { "message", "invalid" },
                { "data", QJsonObject { { "message", invalidRequestMessage() } } } }),
            times);
        return;
    case Failure::SetupErrorWithoutData:
        endpoints.script(Endpoint::VerificationData, ServiceEndpoints::errorReply(invalidRequestMessage()), times);
        return;
    case Failure::SetupDropped:
        endpoints.script(Endpoint::VerificationData, Reply::dropped(), dropTimes);
        return;
    // The envelope still says "error": false, so only a check of the data itself can notice the
    // missing country list.
    case Failure::SetupIncomplete: {
        QJsonObject data = realisticSetup();
        data.remove(QStringLiteral("allowed_countries"));
        endpoints.script(Endpoint::VerificationData, json(setupReply(data)), times);
        return;
    }
    // Empties both the service list and the pending steps, and replaces the settings with the
    // single one that names the consent screen.
    case Failure::SetupWithoutSteps: {
        QJsonObject data = realisticSetup();
        data.insert(QStringLiteral("services"), QJsonArray());
        data.insert(QStringLiteral("pending_steps"), QJsonObject());
        data.insert(QStringLiteral("settings"), QJsonArray { QStringLiteral("REMOVE_CONSENT_SCREEN_SDK") });
        endpoints.script(Endpoint::VerificationData, json(setupReply(data)), times);
        return;
    }
    case Failure::QuestionnaireFailed:
        endpoints.script(Endpoint::QuestionnaireData,
            ServiceEndpoints::errorReply(QStringLiteral("No questionnaire for this verification")), times);
        return;
    // Unlike the questionnaire failure, this one passes status 500 explicitly.
    case Failure::ConsentFailed:
        endpoints.script(Endpoint::UserConsent,
            ServiceEndpoints::errorReply(QStringLiteral("Consent could not be saved"), 500), times);
        return;
    }
}

} // namespace NimbraPro::Sim
