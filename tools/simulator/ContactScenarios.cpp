/*
 * Builds set-ups with a single contact step and installs the handlers that play its send and check
 * endpoints. contactSetup() narrows the realistic set-up to one service, countSends() answers
 * requests for a code, and acceptCode() answers the code typed in. The two handler installers are
 * independent of each other and cover both phone and e-mail.
 */
#include "ContactScenarios.h"

#include "FlowScenarios.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <memory>

namespace NimbraPro::Sim {

namespace {

using Endpoint = ServiceEndpoints::Endpoint;

Reply contactReply(const QJsonObject &object)
{
    return Reply::json(200, QJsonDocument(object));
}

} // namespace

QJsonObject ContactScenarios::contactSetup(Kind kind, const QString &dataToShow, int codeLength)
{
    // The key ties three places together: for a phone the service is "phone", its pending step is
    // "phone_view" and the order lists "phone" again.
    const QString key = kind == Kind::Phone ? QStringLiteral("phone") : QStringLiteral("email_verify");
    QJsonObject data = FlowScenarios::realisticSetup();
    data.insert(QStringLiteral("services"), QJsonArray { key });
    data.insert(QStringLiteral("pending_steps"),
        QJsonObject { { key + QStringLiteral("_view"),
            QJsonObject { { "data_to_show", dataToShow }, { "length", codeLength } } } });
    // value() returns a copy, so the changed request has to be inserted again to take effect.
    QJsonObject request = data.value(QStringLiteral("request")).toObject();
    request.insert(QStringLiteral("services_order"), QJsonArray { key });
    data.insert(QStringLiteral("request"), request);
    return data;
}

void ContactScenarios::countSends(ServiceEndpoints &endpoints, AttemptsForm form)
{
    for (const Endpoint endpoint : { Endpoint::SendCodePhone, Endpoint::SendCodeEmail }) {
        // The counter is shared by copies of the handler and lives as long as they do. Each
        // endpoint gets its own, so phone requests do not use up the e-mail limit.
        auto sent = std::make_shared<int>(0);
        endpoints.setHandler(endpoint, [sent, form](const Request &) {
            const int attempt = ++*sent;
            // With a limit of 3, requests 1 and 2 succeed with "1" and "2"; the third and later
            // ones fail with a fixed value that no longer follows the counter.
            if (attempt < SendLimit) {
                return contactReply(QJsonObject { { "error", false }, { "message", "Verification code sent" },
                    { "attempts", QString::number(attempt) } });
            }
            QJsonValue attempts;
            switch (form) {
            case AttemptsForm::Text:
                attempts = QStringLiteral("3");
                break;
            case AttemptsForm::Number:
                attempts = 3;
                break;
            case AttemptsForm::TextTwo:
                attempts = QStringLiteral("2");
                break;
            }
            return contactReply(
                QJsonObject { { "error", true }, { "message", "Too many attempts" }, { "attempts", attempts } });
        });
    }
}

void ContactScenarios::acceptCode(ServiceEndpoints &endpoints, const QString &code, CheckForm form)
{
    for (const Endpoint endpoint : { Endpoint::VerifyCodePhone, Endpoint::VerifyCodeEmail }) {
        endpoints.setHandler(endpoint, [code, form](const Request &request) {
            // A missing code, or one sent as a JSON number, reads as an empty string and so does
            // not match a non-empty code.
            const bool accepted = request.json().object().value(QStringLiteral("verification_code")).toString() == code;
            switch (form) {
            case CheckForm::Boolean:
                return contactReply(QJsonObject {
                    { "error", !accepted }, { "message", accepted ? "Verified" : "Invalid verification code" } });
            case CheckForm::Text:
                return contactReply(QJsonObject { { "error", accepted ? "false" : "true" },
                    { "message", accepted ? "Verified" : "Invalid verification code" } });
            case CheckForm::EventOnly:
                if (accepted)
                    return contactReply(QJsonObject { { "event", "verification.accepted" } });
                return contactReply(QJsonObject { { "message", "Invalid verification code" } });
            // Leaves the switch for the page below, whether or not the code matched.
            case CheckForm::NonJson:
                break;
            }
            return ServiceEndpoints::nonJsonReply();
        });
    }
}

} // namespace NimbraPro::Sim
