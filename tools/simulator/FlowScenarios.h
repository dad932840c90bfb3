#pragma once

#include "HttpServer.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QString>

namespace NimbraPro::Sim {

class ServiceEndpoints;

// The start of a verification as the service plays it: the creation, the set-up (several
// services, phrases, languages, countries and the client's theme), consent and cancellation,
// and the ways each of these can go wrong.
//
// The realistic set-up lives in scenarios/flow-start.json, which the command-line simulator
// can also load on its own (`--scenario scenarios/flow-start.json`).
class FlowScenarios
{
public:
    // The id the realistic scenario gives the verification.
    static constexpr const char *EncryptedId = "enc-flow-0001";

    // Folder of the scenario files: $NIMBRA_SIMULATOR_SCENARIOS, else the simulator's own.
    static QString scenarioDirectory();
    static QString scenarioPath(const QString &name);
    // The scenario file `name` (without ".json"); empty with a reason in `error` when it
    // cannot be read.
    static QJsonObject loadScenario(const QString &name, QString *error = nullptr);

    // The "data" of the realistic set-up reply, with every phrase of phrases.json in English.
    static QJsonObject realisticSetup(QString *error = nullptr);
    // The set-up's "translations" in a language ("en", "ar"), from scenarios/phrases.json.
    static QJsonArray translations(const QString &language, QString *error = nullptr);
    // `base` with the texts of `texts` in place of its own, and the phrases it lacks after it.
    static QJsonArray mergedTranslations(const QJsonArray &base, const QJsonArray &texts);
    // {"error": false, "message": "", "data": data}
    static QJsonObject setupReply(const QJsonObject &data);
    // A set-up with `countries` allowed and dial-code countries and `phrases` translations
    // (and the realistic services, languages and theme), for measurements.
    static QJsonObject largeSetup(int countries, int phrases);

    // Points the service endpoints at the realistic scenario: its verification id and set-up.
    static bool useRealisticSetup(ServiceEndpoints &endpoints, QString *error = nullptr);

    enum class Failure {
        CreationRequestInvalid, // the creation refuses the request ("request.invalid")
        CreationUnauthorized, // the creation refuses the credentials: 401 with an error and no event
        CreationDropped, // the creation's connection closes without a reply
        CreationWithoutEvent, // a creation reply that names no event
        SealedReplyUnreadable, // a sealed creation reply that does not open
        SetupInvalidRequest, // {"error": true, "data": {"message": ...}}
        SetupErrorWithoutData, // {"error": true, "message": ...}
        SetupDropped, // the set-up's connection closes without a reply
        SetupIncomplete, // a set-up without "allowed_countries"
        SetupWithoutSteps, // a set-up with every service off and consent off
        QuestionnaireFailed, // the questionnaire fetch answers with an error
        ConsentFailed, // the consent call (given or cancelled) answers with an error
    };
    // Scripts the next request of the failing endpoint (every request with `times` 0).
    static void script(ServiceEndpoints &endpoints, Failure failure, int times = 1);
    // The message the invalid-request scenarios carry.
    static QString invalidRequestMessage();
    // The message of the refused credentials.
    static QString unauthorizedMessage();
};

} // namespace NimbraPro::Sim
