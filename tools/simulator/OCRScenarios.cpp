/*
 * Builds the JSON that stands for the OCR data-entry steps and puts the matching answers on the
 * simulated endpoints. The input functions give sample fields, and ocrSetup spreads them by
 * service over three places in the set-up that FlowScenarios supplies. The status reply wraps the
 * same document fields again, so the form and the status answer agree on the person's data. No
 * state is kept here between calls: each function returns a fresh object or passes a reply to the
 * ServiceEndpoints it was given.
 */
#include "OCRScenarios.h"

#include "FlowScenarios.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace NimbraPro::Sim {

namespace {

using Endpoint = ServiceEndpoints::Endpoint;

// Covers the services whose fields travel inside their pending step. A key it doesn't know gives
// an empty object, which ocrSetup still inserts, so a service "other" would appear as "other_view"
// with no members.
QJsonObject entryFor(const QString &key)
{
    if (key == QLatin1String("document")) {
        return QJsonObject { { "supported_types", QJsonArray { "id_card" } }, { "verification_mode", "image_only" },
            { "allow_online", "1" }, { "allow_offline", "0" }, { "show_ocr_form", "1" },
            { "ocr_inputs", OCRScenarios::documentInputs() } };
    }
    if (key == QLatin1String("address")) {
        return QJsonObject { { "supported_types", QJsonArray { "utility_bill" } }, { "allow_online", "0" },
            { "allow_offline", "1" }, { "ocr_inputs", OCRScenarios::addressInputs() } };
    }
    if (key == QLatin1String("kyb")) {
        // KYB puts its fields under "required_inputs", where the two entries above use
        // "ocr_inputs", and repeats "gb" in the country list so that the chosen country is one of
        // those listed.
        return QJsonObject { { "kyb_country", "gb" }, { "required_inputs", OCRScenarios::kybInputs() },
            { "kyb_country_lable_list", QJsonArray { QJsonObject { { "iso", "gb" }, { "kyb_country_state", "" } } } } };
    }
    return {};
}

} // namespace

QJsonObject OCRScenarios::documentInputs()
{
    return QJsonObject {
        { "name", QJsonObject { { "first_name", "Ada" }, { "middle_name", "" }, { "last_name", "Lovelace" } } },
        { "dob", "1990-01-02" }, { "nationality", "gb" }, { "expiry_date", "2031-05-01" },
        { "issue_date", "2021-05-01" }, { "document_number", "X1234567" }, { "gender", "F" }
    };
}

QJsonObject OCRScenarios::addressInputs()
{
    return QJsonObject { { "full_address", "12 Main Street, London" } };
}

QJsonObject OCRScenarios::backgroundCheckInputs()
{
    return QJsonObject { { "name", QJsonObject { { "first_name", "Ada" }, { "last_name", "Lovelace" } } },
        { "dob", "" } };
}

QJsonObject OCRScenarios::amlInputs()
{
    return QJsonObject { { "business_name", "Acme" }, { "business_incorporation_date", "2001-05-05" } };
}

QJsonObject OCRScenarios::kybInputs()
{
    return QJsonObject { { "company_name", "Acme Ltd" }, { "company_registration_number", "12345678" } };
}

QJsonObject OCRScenarios::ocrSetup(const QStringList &services, bool autoBackgroundChecks)
{
    QJsonObject data = FlowScenarios::realisticSetup();
    QJsonObject pending;
    QJsonObject ocrSteps;
    QJsonObject amlSteps;
    // Sorts the services by where their fields belong. For "background_checks" and "kyb", the
    // first lands in ocrSteps under its own name and the second in pending as "kyb_view";
    // background and AML checks get no pending step.
    for (const QString &key : services) {
        if (key == QLatin1String("background_checks"))
            ocrSteps.insert(key, backgroundCheckInputs());
        else if (key == QLatin1String("aml_for_businesses"))
            amlSteps.insert(key, amlInputs());
        else
            pending.insert(key + QStringLiteral("_view"), entryFor(key));
    }
    // The order of `services` survives in this array. The step objects can't carry it, as a
    // QJsonObject sorts its members by key, which is why "services_order" is written further down
    // as well.
    data.insert(QStringLiteral("services"), QJsonArray::fromStringList(services));
    data.insert(QStringLiteral("pending_steps"), pending);
    // The member is left out when there are no steps, so a set-up without a background check has
    // no "ocr_inputs" at the top level instead of an empty one. The AML member follows the same
    // rule.
    if (!ocrSteps.isEmpty())
        data.insert(QStringLiteral("ocr_inputs"), QJsonObject { { "steps", ocrSteps } });
    if (!amlSteps.isEmpty())
        data.insert(QStringLiteral("aml_ocr_inputs"), QJsonObject { { "steps", amlSteps } });
    // toArray gives a copy, so the changed list has to be inserted again to reach `data`. The same
    // holds for the request object below. A missing member would start out as an empty list or
    // object.
    QJsonArray settings = data.value(QStringLiteral("settings")).toArray();
    if (autoBackgroundChecks)
        settings.append(QStringLiteral("AUTO_BG_CHECKS"));
    data.insert(QStringLiteral("settings"), settings);
    QJsonObject request = data.value(QStringLiteral("request")).toObject();
    request.insert(QStringLiteral("services_order"), QJsonArray::fromStringList(services));
    data.insert(QStringLiteral("request"), request);
    return data;
}

QJsonObject OCRScenarios::consecutiveChecksSetup()
{
    return ocrSetup(
        { QStringLiteral("background_checks"), QStringLiteral("aml_for_businesses"), QStringLiteral("kyb") });
}

QJsonObject OCRScenarios::requestObject(bool allowNotApplicable)
{
    return QJsonObject { { "reference", "ocr-ref-1" }, { "country", "GB" },
        { "allow_na_ocr_inputs", allowNotApplicable },
        { "document", QJsonObject { { "supported_types", QJsonArray { "id_card" } } } } };
}

QJsonObject OCRScenarios::ocrStatusData(const QString &serviceKey, const QJsonObject &inputs, bool card)
{
    QJsonObject data { { "status", "accepted" }, { "service", serviceKey },
        { "ocr_inputs", QJsonObject { { "steps", QJsonObject { { serviceKey, inputs } } } } } };
    if (card)
        data.insert(QStringLiteral("ml_selected_type"), QStringLiteral("credit_or_debit_card"));
    return data;
}

void OCRScenarios::replyOCRStatus(ServiceEndpoints &endpoints, const QString &serviceKey, bool card)
{
    // For a card, insert replaces the sample document number "X1234567" under the same key; the
    // name, dates and other fields stay as they are.
    QJsonObject inputs = documentInputs();
    if (card)
        inputs.insert(QStringLiteral("document_number"), QStringLiteral("4111222233334444"));
    const QJsonObject reply { { "error", false }, { "message", "" },
        { "data", ocrStatusData(serviceKey, inputs, card) } };
    // The handler captures the reply by value because it runs when a request arrives, after this
    // function's locals are gone.
    endpoints.setHandler(
        Endpoint::OcrStatus, [reply](const Request &) { return Sim::Reply::json(200, QJsonDocument(reply)); });
}

void OCRScenarios::scriptSubmission(ServiceEndpoints &endpoints, SubmissionReply reply, int times)
{
    switch (reply) {
    case SubmissionReply::Accepted:
        endpoints.scriptOCR(
            Sim::Reply::json(200, QJsonDocument(QJsonObject { { "error", false }, { "message", "OCR data saved" } })),
            times);
        return;
    case SubmissionReply::ErrorTrue:
        endpoints.scriptOCR(ServiceEndpoints::errorReply(QStringLiteral("The date of birth is not valid")), times);
        return;
    case SubmissionReply::Failed:
        endpoints.scriptOCR(Sim::Reply::dropped(), times);
        return;
    case SubmissionReply::NonJson:
        endpoints.scriptOCR(ServiceEndpoints::nonJsonReply(), times);
        return;
    }
}

} // namespace NimbraPro::Sim
