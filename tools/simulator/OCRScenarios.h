#pragma once

#include "ServiceEndpoints.h"

#include <QJsonObject>
#include <QStringList>

namespace NimbraPro::Sim {

// The OCR data-entry steps as the service plays them: set-ups whose services carry the fields
// the form shows (document, address, background check, AML check, KYB), the automatic
// background check, the OCR status reply that hands a card document's fields over, and the
// replies an OCR submission meets in the field.
class OCRScenarios
{
public:
    // The fields each service asks for, as the set-up sends them ("ocr_inputs", or
    // "required_inputs" for KYB).
    static QJsonObject documentInputs();
    static QJsonObject addressInputs();
    static QJsonObject backgroundCheckInputs();
    static QJsonObject amlInputs();
    static QJsonObject kybInputs();

    // The realistic set-up whose services are `services` in that order, each of "document",
    // "address", "background_checks", "aml_for_businesses" or "kyb" with its fields; a KYB
    // service names its country ("gb"). `autoBackgroundChecks` adds "AUTO_BG_CHECKS" to the
    // settings.
    static QJsonObject ocrSetup(const QStringList &services, bool autoBackgroundChecks = false);
    // Background check, then AML check, then KYB: one form re-rendered three times.
    static QJsonObject consecutiveChecksSetup();

    // The host request object with the N/A switches allowed (or not).
    static QJsonObject requestObject(bool allowNotApplicable);

    // The "data" of the OCR status reply for `serviceKey`: its fields under
    // "ocr_inputs"."steps", and "ml_selected_type" "credit_or_debit_card" for a card.
    static QJsonObject ocrStatusData(const QString &serviceKey, const QJsonObject &inputs, bool card);
    // The OCR status endpoint answers with that data.
    static void replyOCRStatus(ServiceEndpoints &endpoints, const QString &serviceKey, bool card);

    // How the next OCR submissions are answered.
    enum class SubmissionReply {
        Accepted, // {"error": false, "message": "OCR data saved"}
        ErrorTrue, // {"error": true, "message": ...}
        Failed, // the connection closes without a reply (the kit's "Failed")
        NonJson, // an HTML page
    };
    static void scriptSubmission(ServiceEndpoints &endpoints, SubmissionReply reply, int times = 1);
};

} // namespace NimbraPro::Sim
