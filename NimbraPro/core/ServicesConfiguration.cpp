/*
 * Turns the set-up's pending steps into an ordered list of shared service objects and keeps the
 * current service's answers and proofs. Building reads each step into a ServiceModel, taking
 * missing flags from the request settings, and then sorts the list by the given order or by a
 * built-in rule. Later calls append check services and sort again, or change currentService in
 * place and write it back under its key. Everything lives in one shared instance, so the request
 * settings must be read before the services are built.
 */
#include "ServicesConfiguration.h"

#include "AppSettings.h"
#include "DictionaryValues.h"
#include "RequestObjectConfiguration.h"

#include <algorithm>
#include <limits>

namespace NimbraPro {

namespace {

// The fields of the OCR form, in the order they are read: a path into the entry and a kind.
struct OCRFieldKey
{
    const char *name; // nested under "name" when `nested` is set
    bool nested;
    InputTypeOCR type;
};

// The order here is the order of the resulting form fields, whatever the order of keys in the
// entry.
constexpr OCRFieldKey ocrFieldKeys[] = {
    { "first_name", true, InputTypeOCR::firstName },
    { "middle_name", true, InputTypeOCR::middleName },
    { "last_name", true, InputTypeOCR::lastName },
    { "full_name", true, InputTypeOCR::fullName },
    { "dob", false, InputTypeOCR::dod },
    { "nationality", false, InputTypeOCR::nationality },
    { "expiry_date", false, InputTypeOCR::expiryDate },
    { "issue_date", false, InputTypeOCR::issueData },
    { "business_incorporation_date", false, InputTypeOCR::incorporationDate },
    { "document_number", false, InputTypeOCR::docNumber },
    { "business_name", false, InputTypeOCR::businessName },
    { "full_address", false, InputTypeOCR::address },
    { "gender", false, InputTypeOCR::gender },
    { "company_name", false, InputTypeOCR::companyName },
    { "company_registration_number", false, InputTypeOCR::companyRegistrationNumber },
};

std::vector<SupportedTypesModel> parseSupportedTypes(const QVariantMap &entry)
{
    QStringList types
        = DictionaryValues::textList(entry.value(QStringLiteral("supported_types"))).value_or(QStringList());
    const QString idCard = QStringLiteral("id_card");
    // Moves "id_card" to the front and folds its repeats into one: passport, id_card, visa,
    // id_card becomes id_card, passport, visa. Other types keep their order and their duplicates.
    if (types.contains(idCard)) {
        types.removeAll(idCard);
        types.prepend(idCard);
    }
    std::vector<SupportedTypesModel> supported;
    supported.reserve(types.size());
    for (const QString &type : std::as_const(types)) {
        SupportedTypesModel model;
        model.supportedTypeText = type;
        // A passport needs its second page only when the setting allows it; every other type is
        // marked as having a back side.
        model.isBackRequire = type == QLatin1String("passport") ? allowPassportAdditionalPage : true;
        supported.push_back(model);
    }
    return supported;
}

ServiceModelPtr makeService(const QString &viewKey, const QVariantMap &entry, bool questionnaire)
{
    auto service = std::make_shared<ServiceModel>();
    // "document_two_view" becomes "document_two", the form serviceTypeFromKey() and the services
    // order use.
    service->key = QString(viewKey).remove(QStringLiteral("_view"));
    // Two separate values: the upload and proof writers change rawDataObject later, while
    // originalDataObject keeps the entry as it arrived.
    service->rawDataObject = entry;
    service->originalDataObject = entry;
    service->dataToShow = DictionaryValues::text(entry.value(QStringLiteral("data_to_show")));
    const std::optional<qint64> length = DictionaryValues::wholeNumber(entry.value(QStringLiteral("length")));
    // The range check comes before the narrowing to int. A missing length or one outside int, such
    // as 3000000000, becomes 4; a negative one within the range is kept.
    service->length = length && *length >= std::numeric_limits<int>::min() && *length <= std::numeric_limits<int>::max()
        ? int(*length)
        : 4;
    service->showOCRForm = readServiceFlag(entry, QStringLiteral("show_ocr_form")).value_or(false);
    service->service = questionnaire ? std::optional<ServiceType>(ServiceType::EDD) : serviceTypeFromKey(service->key);
    // The entry's own flag wins and the request-wide setting fills in when it has none. The online
    // and offline flags below follow the same rule, but the OCR form flag above falls back to
    // false. These are copies, so a later change of the settings doesn't reach services already
    // built.
    service->isBacksideRequire = ServiceModel::backsideProofRequired(entry).value_or(requestBacksideRequired);
    service->isVerificationComplete = false;
    service->isOnline = readServiceFlag(entry, QStringLiteral("allow_online")).value_or(allowOnline);
    service->isOffline = readServiceFlag(entry, QStringLiteral("allow_offline")).value_or(allowOffline);
    service->supportedTypes = parseSupportedTypes(entry);
    // A KYB step lists its fields under another key than the other services do.
    const bool isKyb = !questionnaire && service->service == ServiceType::KYB;
    service->OCRFields
        = parseOCRFields(entry.value(isKyb ? QStringLiteral("required_inputs") : QStringLiteral("ocr_inputs")));
    // Every value but exactly "pre_kyc", a missing one included, places the questionnaire after
    // the verification.
    if (questionnaire)
        service->eddIsPost
            = DictionaryValues::text(entry.value(QStringLiteral("questionnaire_type"))) != QLatin1String("pre_kyc");
    const QVariant mode = entry.value(QStringLiteral("verification_mode"));
    if (DictionaryValues::isText(mode))
        service->verificationMode = verificationModeFromString(mode.toString());
    // With one type there is nothing to choose, so the document type is set at once. With none or
    // several it keeps the model's default, idCard.
    if (service->supportedTypes.size() == 1)
        service->verificationDocType = documentTypeFromString(service->supportedTypes.front().supportedTypeText);
    return service;
}

} // namespace

std::vector<OCRFieldModelPtr> parseOCRFields(const QVariant &fields)
{
    std::vector<OCRFieldModelPtr> parsed;
    const std::optional<QVariantMap> entry = DictionaryValues::dictionary(fields);
    if (!entry)
        return parsed;
    const std::optional<QVariantMap> names = DictionaryValues::dictionary(entry->value(QStringLiteral("name")));
    for (const OCRFieldKey &field : ocrFieldKeys) {
        // Points into the nested "name" dictionary or the entry itself. It is null for the name
        // fields when "name" is missing or no dictionary, and those fields are then skipped.
        const QVariantMap *source = field.nested ? (names ? &*names : nullptr) : &*entry;
        const QString key = QLatin1String(field.name);
        // The presence of the key asks for the field, not its value: { "dob": "" } still yields a
        // date field with an empty value.
        if (!source || !source->contains(key))
            continue;
        auto model = std::make_shared<OCRFieldModel>();
        model->type = field.type;
        model->value = DictionaryValues::text(source->value(key));
        parsed.push_back(std::move(model));
    }
    return parsed;
}

ServicesConfiguration &ServicesConfiguration::shared()
{
    // Created at the first call and kept until the program ends, so every caller sees the same
    // list and current service.
    static ServicesConfiguration configuration;
    return configuration;
}

void ServicesConfiguration::buildServices(const QVariantMap &pendingSteps, const QStringList &servicesOrder)
{
    // The calls below set the default order, which stays in force when the set-up names none.
    // Services held elsewhere, such as currentService, survive the clear because they are shared.
    allServices.clear();
    addService(QStringLiteral("email_verify_view"), pendingSteps);
    addService(QStringLiteral("phone_view"), pendingSteps);
    addService(QStringLiteral("document_view"), pendingSteps);
    addService(QStringLiteral("document_two_view"), pendingSteps);
    addService(QStringLiteral("address_view"), pendingSteps);
    addService(QStringLiteral("consent_view"), pendingSteps);
    addService(QStringLiteral("face_view"), pendingSteps);
    addQuestionnaireService(QStringLiteral("questionnaire_view"), pendingSteps);
    addService(QStringLiteral("kyb_view"), pendingSteps);
    addService(QStringLiteral("ekyc_view"), pendingSteps);

    if (!servicesOrder.isEmpty()) {
        reorderServices(servicesOrder);
        return;
    }
    // Without an order the questionnaire goes last, or first when it comes before the
    // verification ("pre_kyc"); the web flow always ends the list.
    const auto isQuestionnaire
        = [](const ServiceModelPtr &service) { return service->key.toLower() == QLatin1String("questionnaire"); };
    const auto questionnaire = std::find_if(allServices.begin(), allServices.end(), isQuestionnaire);
    if (questionnaire != allServices.end()) {
        // Copies the pointer before erasing, since the erase invalidates the iterator and could
        // release the last owner of the service.
        const ServiceModelPtr first = *questionnaire;
        std::erase_if(allServices, isQuestionnaire);
        if (first->eddIsPost)
            allServices.push_back(first);
        else
            allServices.insert(allServices.begin(), first);
    }
    // Runs after the questionnaire was placed, so "ekyc" ends up behind even a questionnaire that
    // goes last.
    moveFirstWithKey(QStringLiteral("ekyc"), false);
}

void ServicesConfiguration::reorderServices(const QStringList &servicesOrder)
{
    // Built by walking the order, so names without a service are skipped and services the order
    // doesn't name are dropped from allServices. A dropped service returns only when the list is
    // built again. A name given twice adds the same shared object twice.
    std::vector<ServiceModelPtr> ordered;
    for (const QString &name : servicesOrder) {
        const QString lowered = name.toLower();
        const auto match = std::find_if(allServices.begin(), allServices.end(),
            [&](const ServiceModelPtr &service) { return service->key.toLower() == lowered; });
        if (match != allServices.end())
            ordered.push_back(*match);
    }
    allServices = std::move(ordered);
    // These two moves override the order: face, ekyc, email_verify ends as email_verify, face,
    // ekyc.
    moveFirstWithKey(QStringLiteral("email_verify"), true);
    moveFirstWithKey(QStringLiteral("ekyc"), false);
}

void ServicesConfiguration::moveFirstWithKey(const QString &key, bool toFront)
{
    // `key` must be given in lower case, as only the service's side is lowered.
    const auto hasKey = [&](const ServiceModelPtr &service) { return service->key.toLower() == key; };
    const auto match = std::find_if(allServices.begin(), allServices.end(), hasKey);
    if (match == allServices.end())
        return;
    const ServiceModelPtr first = *match;
    // Removes every entry with the key but puts back just the first, so duplicates collapse into
    // one.
    std::erase_if(allServices, hasKey);
    if (toFront)
        allServices.insert(allServices.begin(), first);
    else
        allServices.push_back(first);
}

void ServicesConfiguration::addService(const QString &viewKey, const QVariantMap &pendingSteps)
{
    const std::optional<QVariantMap> entry = DictionaryValues::dictionary(pendingSteps.value(viewKey));
    if (!entry)
        return;
    // Only a Boolean true skips the step; a text such as "true" does not.
    const QVariant initial = entry->value(QStringLiteral("initial_verification"));
    if (DictionaryValues::isBoolean(initial) && initial.toBool())
        return;
    allServices.push_back(makeService(viewKey, *entry, false));
}

void ServicesConfiguration::addQuestionnaireService(const QString &viewKey, const QVariantMap &pendingSteps)
{
    const std::optional<QVariantMap> entry = DictionaryValues::dictionary(pendingSteps.value(viewKey));
    if (!entry)
        return;
    const QVariant initial = entry->value(QStringLiteral("initial_verification"));
    if (DictionaryValues::isBoolean(initial) && initial.toBool())
        return;
    // The last argument fixes the kind as EDD instead of looking it up by key, and makes the
    // entry's "questionnaire_type" count.
    allServices.push_back(makeService(viewKey, *entry, true));
}

// Builds a check service by hand rather than through makeService(), so the online, offline and
// back-side flags keep the model's defaults and originalDataObject stays empty. `steps` is itself
// the dictionary of OCR fields, hence the direct parse.
void ServicesConfiguration::addCheckService(
    const QString &key, ServiceType type, const QVariantMap &steps, const QStringList &servicesOrder)
{
    auto service = std::make_shared<ServiceModel>();
    service->key = key;
    service->service = type;
    service->showOCRForm = true;
    service->isVerificationComplete = false;
    service->rawDataObject = steps;
    service->OCRFields = parseOCRFields(steps);
    allServices.push_back(service);

    // With an order, the new service stays only if the order names its key. Without one it stays
    // at the end, after a closing questionnaire too, and only "ekyc" is moved behind it.
    if (!servicesOrder.isEmpty())
        reorderServices(servicesOrder);
    else
        moveFirstWithKey(QStringLiteral("ekyc"), false);
}

void ServicesConfiguration::addBackgroundChecksService(const QVariantMap &steps, const QStringList &servicesOrder)
{
    addCheckService(QStringLiteral("background_checks"), ServiceType::backGroundCheck, steps, servicesOrder);
}

void ServicesConfiguration::addAmlForBusinessesService(const QVariantMap &steps, const QStringList &servicesOrder)
{
    addCheckService(QStringLiteral("aml_for_businesses"), ServiceType::amlForBusiness, steps, servicesOrder);
}

void ServicesConfiguration::removeBackgroundChecksService()
{
    // The signed index matters: an empty list starts at -1 and the loop doesn't run, where an
    // unsigned one would wrap around. Stopping above 0 leaves the first entry alone.
    for (auto index = qsizetype(allServices.size()) - 1; index > 0; --index) {
        if (allServices.at(index)->key == QLatin1String("background_checks")) {
            allServices.erase(allServices.begin() + index);
            return;
        }
    }
}

bool ServicesConfiguration::currentServiceHasProof() const
{
    return currentService && currentService->hasProof();
}

void ServicesConfiguration::storeService(const ServiceModelPtr &service)
{
    if (!service)
        return;
    // Needed when `service` is a different object from the listed one with the same key; for the
    // same object it changes nothing. Keys are compared exactly here, and a key not in the list
    // adds nothing.
    for (ServiceModelPtr &entry : allServices) {
        if (entry->key == service->key)
            entry = service;
    }
}

void ServicesConfiguration::completeCurrentService()
{
    if (!currentService)
        return;
    currentService->isVerificationComplete = true;
    storeService(currentService);
}

void ServicesConfiguration::setCurrentServiceBackside(bool required, bool notRequired)
{
    if (!currentService || currentService->service == ServiceType::face)
        return;
    // `required` wins when both are set, and with neither the earlier value stays.
    if (required)
        currentService->isBacksideRequire = true;
    else if (notRequired)
        currentService->isBacksideRequire = false;
    else
        return;
    storeService(currentService);
}

namespace {

// Three cases: true writes "1" and "Captured", false writes "0" and "Captured", and an absent
// value writes "0" and "Uploaded". So false means a capture that wasn't automatic, not an upload.
void writeUploadMethod(const ServiceModelPtr &service, std::optional<bool> autoCaptured, const QString &autoCaptureKey,
    const QString &methodKey)
{
    if (!service || !service->rawDataObject)
        return;
    service->rawDataObject->insert(
        autoCaptureKey, autoCaptured.value_or(false) ? QStringLiteral("1") : QStringLiteral("0"));
    service->rawDataObject->insert(methodKey, autoCaptured ? QStringLiteral("Captured") : QStringLiteral("Uploaded"));
}

} // namespace

void ServicesConfiguration::setProofUploadMethod(std::optional<bool> autoCaptured)
{
    writeUploadMethod(
        currentService, autoCaptured, QStringLiteral("auto_capture"), QStringLiteral("proof_upload_method"));
}

void ServicesConfiguration::setAdditionalProofUploadMethod(std::optional<bool> autoCaptured)
{
    writeUploadMethod(currentService, autoCaptured, QStringLiteral("additional_auto_capture"),
        QStringLiteral("proof_upload_method_additional"));
}

void ServicesConfiguration::setProof(const QByteArray &proof)
{
    if (!currentService || !currentService->rawDataObject)
        return;
    // Replaces an earlier proof. The value is stored as bytes, which is the branch hasProof()
    // checks first; an empty array therefore counts as no proof.
    currentService->rawDataObject->insert(QStringLiteral("proof"), proof);
}

void ServicesConfiguration::setAdditionalProof(const QByteArray &proof)
{
    if (!currentService || !currentService->rawDataObject)
        return;
    currentService->rawDataObject->insert(QStringLiteral("additional_proof"), proof);
}

} // namespace NimbraPro
