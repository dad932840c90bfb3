#include "DemoService.h"

#include "simulator/AutoCaptureVerdicts.h"
#include "simulator/ContactScenarios.h"
#include "simulator/FlowScenarios.h"
#include "simulator/OCRScenarios.h"
#include "simulator/QuestionnaireFixtures.h"
#include "simulator/SelectionScenarios.h"
#include "simulator/ServiceEndpoints.h"
#include "simulator/Simulator.h"
#include "simulator/SocketEndpoints.h"
#include "simulator/StatefulVerification.h"

#include <QJsonArray>
#include <QJsonDocument>

using namespace NimbraPro;

namespace Demo {

namespace {

using Endpoint = Sim::ServiceEndpoints::Endpoint;

// A rounded square with a tick, as an SVG in Base64: the demo client's mark.
constexpr char ClientMark[]
    = "PHN2ZyB4bWxucz0iaHR0cDovL3d3dy53My5vcmcvMjAwMC9zdmciIHZpZXdCb3g9IjAgMCAzMCAzMCI+PHJlY3QgeD0iMSIgeT0iMSIgd2lkdGg9IjI4IiBoZWlnaHQ9IjI4IiByeD0iOCIgZmlsbD0iIzFCNEY3MiIvPjxwYXRoIGQ9Ik04IDE1LjVsNC41IDQuNUwyMiAxMCIgZmlsbD0ibm9uZSIgc3Ryb2tlPSIjRkZGRkZGIiBzdHJva2Utd2lkdGg9IjMiIHN0cm9rZS1saW5lY2FwPSJyb3VuZCIgc3Ryb2tlLWxpbmVqb2luPSJyb3VuZCIvPjwvc3ZnPg==";

QJsonObject withServices(QJsonObject setup, const QStringList &services, const QJsonObject &steps)
{
    setup.insert(QStringLiteral("services"), QJsonArray::fromStringList(services));
    setup.insert(QStringLiteral("pending_steps"), steps);
    QJsonObject request = setup.value(QStringLiteral("request")).toObject();
    request.insert(QStringLiteral("services_order"), QJsonArray::fromStringList(services));
    setup.insert(QStringLiteral("request"), request);
    return setup;
}

QJsonObject fullSetup()
{
    const QJsonObject realistic = Sim::FlowScenarios::realisticSetup();
    const QJsonObject steps = realistic.value(QStringLiteral("pending_steps")).toObject();
    // Three document types and no country in the request: the user chooses both. The data
    // read from the document is shown for a check.
    QJsonObject document = steps.value(QStringLiteral("document_view")).toObject();
    document.insert(QStringLiteral("verification_mode"), QStringLiteral("image_only"));
    document.insert(QStringLiteral("show_ocr_form"), QStringLiteral("1"));
    document.insert(QStringLiteral("ocr_inputs"), Sim::OCRScenarios::documentInputs());
    QJsonObject face = steps.value(QStringLiteral("face_view")).toObject();
    face.insert(QStringLiteral("verification_mode"), QStringLiteral("image_only"));
    // A utility bill, uploaded from a file or captured.
    const QJsonObject address { { "supported_types", QJsonArray { "utility_bill" } },
        { "verification_mode", "image_only" }, { "allow_online", "1" }, { "allow_offline", "1" },
        { "backside_proof_required", "0" } };
    const QJsonObject code { { "data_to_show", "" }, { "length", 6 } };
    const QJsonObject pending { { "document_view", document }, { "face_view", face }, { "address_view", address },
        { "questionnaire_view", QJsonObject { { "questionnaire_type", "post_kyc" } } }, { "email_verify_view", code },
        { "phone_view", code } };

    QJsonObject setup = withServices(realistic, DemoService::services(DemoService::Walk::Full), pending);
    QJsonObject request = setup.value(QStringLiteral("request")).toObject();
    request.remove(QStringLiteral("country"));
    request.insert(QStringLiteral("verification_mode"), QStringLiteral("image_only"));
    setup.insert(QStringLiteral("request"), request);
    return setup;
}

QJsonObject captureSetup()
{
    const QJsonObject realistic = Sim::FlowScenarios::realisticSetup();
    const QJsonObject steps = realistic.value(QStringLiteral("pending_steps")).toObject();
    QJsonObject document = steps.value(QStringLiteral("document_view")).toObject();
    document.insert(QStringLiteral("supported_types"), QJsonArray { QStringLiteral("id_card") });
    document.insert(QStringLiteral("verification_mode"), QStringLiteral("image_only"));
    document.insert(QStringLiteral("backside_proof_required"), QStringLiteral("1"));
    QJsonObject face = steps.value(QStringLiteral("face_view")).toObject();
    face.insert(QStringLiteral("verification_mode"), QStringLiteral("image_only"));
    QJsonObject setup = withServices(realistic, DemoService::services(DemoService::Walk::Capture),
        QJsonObject { { QStringLiteral("document_view"), document }, { QStringLiteral("face_view"), face } });
    QJsonObject request = setup.value(QStringLiteral("request")).toObject();
    request.insert(QStringLiteral("verification_mode"), QStringLiteral("image_only"));
    setup.insert(QStringLiteral("request"), request);
    return setup;
}

QJsonObject selectionSetup()
{
    QJsonObject setup = Sim::SelectionScenarios::multiTypeDocumentSetup({ "id_card", "passport", "driving_license" });
    QJsonObject request = setup.value(QStringLiteral("request")).toObject();
    request.remove(QStringLiteral("country"));
    const QStringList services = DemoService::services(DemoService::Walk::Selection);
    request.insert(QStringLiteral("services_order"), QJsonArray::fromStringList(services));
    setup.insert(QStringLiteral("request"), request);
    setup.insert(QStringLiteral("services"), QJsonArray::fromStringList(services));
    return setup;
}

// The demo shows the footer a client sees by default: the client's mark beside the maker's
// wordmark (the simulator's set-up is a white-label one with a plain placeholder logo).
QJsonObject withMakerFooter(QJsonObject setup)
{
    QJsonArray settings;
    for (const QJsonValue &setting : setup.value(QStringLiteral("settings")).toArray()) {
        if (setting.toString() != QLatin1String("SDK_WHITE_LABEL_SOLUTION"))
            settings.append(setting);
    }
    setup.insert(QStringLiteral("settings"), settings);
    QJsonObject theme = setup.value(QStringLiteral("allowed_theme")).toObject();
    theme.insert(QStringLiteral("logo"),
        QJsonObject { { QStringLiteral("logoImg"),
            QStringLiteral("data:image/svg+xml;base64,%1").arg(QLatin1String(ClientMark)) } });
    setup.insert(QStringLiteral("allowed_theme"), theme);
    return setup;
}

Sim::Reply jsonReply(const QJsonObject &object)
{
    return Sim::Reply::json(200, QJsonDocument(object));
}

} // namespace

DemoService::DemoService(Sim::Simulator &simulator, Walk walk, const QString &integrityConstant)
    : m_simulator(simulator)
    , m_walk(walk)
    , m_setup(withMakerFooter(setup(walk)))
    , m_endpoints(std::make_unique<Sim::ServiceEndpoints>(simulator))
    , m_sockets(std::make_unique<Sim::SocketEndpoints>(simulator))
{
    QString error;
    // The realistic scenario answers what the endpoints leave (consent, questionnaire data).
    Sim::FlowScenarios::useRealisticSetup(*m_endpoints, &error);
    m_endpoints->setSetup(m_setup);
    // The questionnaire comes after the document, so it leaves out what the document gave.
    m_endpoints->setQuestionnaireReply(Sim::QuestionnaireFixtures::postKycReply());
    // Whether a document has a back side the main socket answers by its type, as the service.
    m_sockets->setBacksideAnswersPerType(true);
    m_verdicts = std::make_unique<Sim::AutoCaptureVerdicts>(*m_sockets);
    m_verdicts->setIntegrityConstant(integrityConstant);
    m_simulator.httpServer().setHoldFilter(
        [](const Sim::Request &request) { return !request.path.startsWith(QLatin1String("/files/images/")); });
    playWalk();
}

DemoService::~DemoService()
{
    // The handlers hold the verification's state weakly; drop them before it goes.
    m_endpoints->clearScripts();
}

QStringList DemoService::services(Walk walk)
{
    switch (walk) {
    case Walk::Full:
        return { "email_verify", "document", "face", "address", "questionnaire", "phone" };
    case Walk::Capture:
    case Walk::Selection:
        return { "document", "face" };
    }
    return {};
}

QJsonObject DemoService::setup(Walk walk)
{
    switch (walk) {
    case Walk::Full:
        return fullSetup();
    case Walk::Capture:
        return captureSetup();
    case Walk::Selection:
        return selectionSetup();
    }
    return {};
}

void DemoService::setReference(const QString &reference)
{
    QJsonObject request = m_setup.value(QStringLiteral("request")).toObject();
    request.insert(QStringLiteral("reference"), reference);
    m_setup.insert(QStringLiteral("request"), request);
    m_endpoints->setSetup(m_setup);
}

void DemoService::setHeld(bool held)
{
    m_simulator.httpServer().setHolding(held);
    m_verdicts->setHeld(held);
}

void DemoService::playWalk()
{
    // Uploads are checked and kept, each service moves on to the next, and the document is
    // read after two looks.
    m_verification = std::make_unique<Sim::StatefulVerification>(m_simulator, *m_endpoints);
    m_verification->scriptOCRStatus(QStringLiteral("document"), 2, Sim::OCRScenarios::documentInputs());
    Sim::ContactScenarios::acceptCode(*m_endpoints, QLatin1String(Code));
    // The verification is decided once its last step is done (both codes confirmed, or the
    // face sent); until then the status poll finds none.
    Sim::ServiceEndpoints *endpoints = m_endpoints.get();
    Sim::StatefulVerification *verification = m_verification.get();
    const Walk walk = m_walk;
    m_endpoints->setHandler(Endpoint::VerificationStatus, [endpoints, verification, walk](const Sim::Request &) {
        const auto confirmed = [endpoints](Endpoint check) {
            for (const Sim::Request &request : endpoints->requests(check)) {
                if (request.json().object().value(QStringLiteral("verification_code")).toString()
                    == QLatin1String(Code))
                    return true;
            }
            return false;
        };
        const bool decided = walk == Walk::Full
            ? confirmed(Endpoint::VerifyCodeEmail) && confirmed(Endpoint::VerifyCodePhone)
            : !verification->uploads(QStringLiteral("face")).isEmpty();
        const QJsonObject data
            = decided ? Sim::StatefulVerification::status(QStringLiteral("verification.accepted")) : QJsonObject();
        return jsonReply({ { "error", false }, { "data", data } });
    });
}

} // namespace Demo
