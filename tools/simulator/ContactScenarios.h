#pragma once

#include "ServiceEndpoints.h"

#include <QJsonObject>
#include <QString>

namespace NimbraPro::Sim {

// The phone and e-mail steps as the service plays them: set-ups with one contact service,
// a send endpoint that counts the codes it sent and stops at the third, and a check that
// accepts one code, with the reply forms the kit meets in the field.
class ContactScenarios
{
public:
    enum class Kind { Phone, Email };

    // The realistic set-up whose only service is the phone or e-mail step, with `dataToShow`
    // (the service's own mask of the contact; empty: the user types it) and a code length.
    static QJsonObject contactSetup(Kind kind, const QString &dataToShow, int codeLength);

    // How the send reply names the attempts when the service stops sending.
    enum class AttemptsForm {
        Text, // "attempts": "3" - the service is declined
        Number, // "attempts": 3
        TextTwo, // "attempts": "2"
    };
    static constexpr int SendLimit = 3;
    // Each send endpoint counts its requests; the first two get {"error": false, "attempts":
    // "1"/"2"}, the third and later {"error": true, "attempts": ...} in the form given.
    static void countSends(ServiceEndpoints &endpoints, AttemptsForm form = AttemptsForm::Text);

    // How the check reply says yes or no.
    enum class CheckForm {
        Boolean, // "error": false / true
        Text, // "error": "false" / "true"
        EventOnly, // {"event": "verification.accepted"} / {"message": ...} without "error"
        NonJson, // an HTML page either way
    };
    // Both check endpoints accept `code` only.
    static void acceptCode(ServiceEndpoints &endpoints, const QString &code, CheckForm form = CheckForm::Boolean);
};

} // namespace NimbraPro::Sim
