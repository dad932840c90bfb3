/*
 * Turns the server's setup reply into the shared settings that the flow reads, in two stages.
 * applyServicesPart handles flags, theme and services and returns the parts that applyListsPart
 * then needs for phrases, countries and languages. Each stage checks its required parts before it
 * writes anything, so a reply that fails those checks leaves the settings of that stage as they
 * were. Questionnaire replies take a separate path, from raw bytes through an installable factory
 * to a model stored on the EDD services.
 */
#include "SetupParser.h"

#include "SetupThemeParser.h"

#include "NimbraPro/core/AppSettings.h"
#include "NimbraPro/core/CountryTables.h"
#include "NimbraPro/core/DictionaryValues.h"
#include "NimbraPro/core/FlowState.h"
#include "NimbraPro/core/LanguageManager.h"
#include "NimbraPro/core/LanguageModel.h"
#include "NimbraPro/core/PhraseManager.h"
#include "NimbraPro/core/RequestObjectConfiguration.h"
#include "NimbraPro/core/ServicesConfiguration.h"
#include "NimbraPro/server/JsonSerialization.h"
#include "NimbraPro/server/ServiceReply.h"

#include <QDebug>

namespace NimbraPro {

SetupParserState setupParserState;

void parseNFCSupportedCountries(const QStringList &countries)
{
    nfcSupportedCountries = countries;
}

namespace SetupParser {

namespace {

using namespace DictionaryValues;

// A static inside the function is created on first use, so a factory can be installed at any time,
// even during start-up. It is empty until then.
QuestionnaireModelFactory &questionnaireModelFactory()
{
    static QuestionnaireModelFactory factory;
    return factory;
}

// The value at a path of nested dictionaries; invalid when any step is missing or no dictionary.
QVariant valueAt(const QVariantMap &root, const QStringList &path)
{
    QVariant value = QVariant::fromValue(root);
    for (const QString &key : path) {
        const std::optional<QVariantMap> map = dictionary(value);
        if (!map)
            return {};
        // A missing key gives an invalid value. In the middle of the path the next step ends the
        // walk; at the last key the caller receives it, so one check covers both cases.
        value = map->value(key);
    }
    return value;
}

} // namespace

const QStringList &featureFlagNames()
{
    static const QStringList names {
        QStringLiteral("AUTO_BG_CHECKS"),
        QStringLiteral("SDK_WHITE_LABEL_SOLUTION"),
        QStringLiteral("ZUMQ_CONSENT_SCREEN_TEXT_CUSTOMIZATIONS"),
        QStringLiteral("AL_TOVEL_UI_CHANGES_SDK"),
        QStringLiteral("SDK_FACE_IMAGE_WITHOUT_REAL_PERSON"),
        QStringLiteral("REMOVE_CONSENT_SCREEN_SDK"),
        QStringLiteral("DISABLE_NS_VIDEO_FRAMES_SDK"),
    };
    return names;
}

void applyFeatureFlags(const std::optional<QStringList> &settings)
{
    const QStringList flags = settings.value_or(QStringList());
    const QStringList &names = featureFlagNames();
    // Paired with featureFlagNames() by position: index 2 is the consent text flag in both lists.
    // A new flag has to go into both at the same place, because the loop runs over the names and
    // would otherwise set the wrong flag or read past this array.
    bool *const targets[] = {
        &autoBackgroundChecks,
        &whiteLabelSolutionEnabled,
        &consentScreenTextCustomizations,
        &altovelUIChangesEnabled,
        &faceImageWithoutRealPersonEnabled,
        &removeConsentScreenEnabled,
        &disableFrameServerVideoFrames,
    };
    // Every flag is written, not only those present, so a name missing from the settings turns its
    // flag off. With no settings at all, all of them become false.
    for (qsizetype index = 0; index < names.size(); ++index)
        *targets[index] = flags.contains(names.at(index));
    // Has to follow the loop, since it reads altovelUIChangesEnabled, which the loop has just set.
    isClientUIEnabled = altovelCustomisation || altovelUIChangesEnabled;
}

std::optional<SetupParts> applyServicesPart(const QVariantMap &reply)
{
    const std::optional<QVariantMap> data = dictionary(reply.value(QStringLiteral("data")));
    if (!data)
        return std::nullopt;
    const std::optional<QVariantMap> pendingSteps = dictionary(data->value(QStringLiteral("pending_steps")));
    const std::optional<QStringList> services = textList(data->value(QStringLiteral("services")));
    const std::optional<QVariantMap> request = dictionary(data->value(QStringLiteral("request")));
    // Only services and request are required here. Missing pending steps, settings or theme do not
    // fail the setup.
    if (!services || !request)
        return std::nullopt;

    parseNFCSupportedCountries(
        textList(request->value(QStringLiteral("nfc_supported_countries"))).value_or(QStringList()));
    const std::optional<QStringList> settings = textList(data->value(QStringLiteral("settings")));
    requestReference = text(request->value(QStringLiteral("reference")));
    const QStringList servicesOrder
        = textList(request->value(QStringLiteral("services_order"))).value_or(QStringList());
    applyFeatureFlags(settings);

    ServicesConfiguration &configuration = ServicesConfiguration::shared();
    // Without pending steps the configured services are not rebuilt; the two blocks below can
    // still add to them.
    if (pendingSteps)
        configuration.buildServices(*pendingSteps, servicesOrder);
    if (const std::optional<QVariantMap> theme = dictionary(data->value(QStringLiteral("allowed_theme"))))
        SetupThemeParser::applyServerTheme(*theme);

    // Being listed in services is not enough: the service is added only when its steps are found
    // under ocr_inputs. The block after this one works the same way but reads aml_ocr_inputs.
    if (services->contains(QStringLiteral("background_checks"))) {
        const std::optional<QVariantMap> steps = dictionary(valueAt(
            *data, { QStringLiteral("ocr_inputs"), QStringLiteral("steps"), QStringLiteral("background_checks") }));
        if (steps)
            configuration.addBackgroundChecksService(*steps, servicesOrder);
    }
    if (services->contains(QStringLiteral("aml_for_businesses"))) {
        const std::optional<QVariantMap> steps = dictionary(valueAt(*data,
            { QStringLiteral("aml_ocr_inputs"), QStringLiteral("steps"), QStringLiteral("aml_for_businesses") }));
        if (steps)
            configuration.addAmlForBusinessesService(*steps, servicesOrder);
    }
    return SetupParts { *data, *request };
}

bool applyListsPart(const SetupParts &parts)
{
    const std::optional<QList<QVariantMap>> countries
        = dictionaryList(parts.data.value(QStringLiteral("allowed_countries")));
    const std::optional<QList<QVariantMap>> translations
        = dictionaryList(parts.data.value(QStringLiteral("translations")));
    const std::optional<QList<QVariantMap>> languages
        = dictionaryList(parts.data.value(QStringLiteral("supported_languages")));
    // All three lists must be present, and this is tested before the first write so that a refused
    // reply does not leave half of its data behind.
    if (!countries || !translations || !languages)
        return false;

    QVariantList translationList;
    translationList.reserve(translations->size());
    for (const QVariantMap &entry : *translations)
        translationList.append(entry);
    PhraseManager::shared().loadPhrases(translationList);
    // Empty from here until the languages are parsed further down, so code called in between sees
    // no languages.
    supportedLanguages.clear();

    // The new list is built aside and moved in whole. When the request has no such list, the dial
    // codes from before stay; the KYB countries below follow the same rule.
    if (const auto dialCodes = dictionaryList(parts.request.value(QStringLiteral("phone_number")))) {
        std::vector<CountryCodeModel> parsed;
        parsed.reserve(dialCodes->size());
        for (const QVariantMap &entry : *dialCodes)
            parsed.push_back(parseDialCodeCountries(entry));
        dialCodeCountries = std::move(parsed);
    }
    const QVariant kybList = valueAt(parts.data,
        { QStringLiteral("pending_steps"), QStringLiteral("kyb_view"), QStringLiteral("kyb_country_lable_list") });
    if (const auto kyb = dictionaryList(kybList)) {
        std::vector<KYBCountryModel> parsed;
        parsed.reserve(kyb->size());
        for (const QVariantMap &entry : *kyb)
            parsed.push_back(parseKYBCountry(entry));
        kybCountries = std::move(parsed);
    }
    parseAllowedCountries(*countries);
    readRequestSettings(parts.request);

    QVariantList languageList;
    languageList.reserve(languages->size());
    for (const QVariantMap &entry : *languages)
        languageList.append(entry);
    supportedLanguages = LanguageManager::parseLanguages(languageList);
    // Read after readRequestSettings, so a language code changed there is the one matched. Both
    // sides are lower-cased, so "EN" finds "en"; the first match wins, and without a match
    // selectedLanguage keeps its value.
    const QString code = languageCode.toLower();
    for (const LanguageModelPtr &language : supportedLanguages) {
        if (language && language->isoCode.toLower() == code) {
            selectedLanguage = language;
            break;
        }
    }

    ServicesConfiguration &configuration = ServicesConfiguration::shared();
    // front() on an empty list is undefined, so with no services currentService is left alone.
    if (!configuration.allServices.empty())
        configuration.currentService = configuration.allServices.front();
    return true;
}

// Reads the configured services, so the answer is meaningful only once applyServicesPart has set
// them up.
bool servicesIncludeQuestionnaire()
{
    for (const ServiceModelPtr &service : ServicesConfiguration::shared().allServices) {
        if (service && service->key == QLatin1String("questionnaire"))
            return true;
    }
    return false;
}

void setQuestionnaireModelFactory(QuestionnaireModelFactory factory)
{
    questionnaireModelFactory() = std::move(factory);
}

std::optional<QVariant> decodeQuestionnaireReply(const QByteArray &body, QString *error)
{
    std::optional<QVariantMap> map = JsonSerialization::parseObject(body);
    if (!map) {
        if (error)
            *error = QStringLiteral("the reply is no JSON object");
        return std::nullopt;
    }
    // The raw bytes travel with the parsed object so that the model factory can later read exactly
    // what the server sent.
    return QVariant::fromValue(QuestionnaireReply { std::move(*map), body });
}

bool storeQuestionnaireReply(const QVariant &reply)
{
    std::optional<QVariantMap> map;
    QByteArray body;
    // Two shapes are accepted: the pair made by decodeQuestionnaireReply, which brings its own
    // bytes, and a plain dictionary, for which the bytes have to be written anew.
    if (reply.metaType() == QMetaType::fromType<QuestionnaireReply>()) {
        const QuestionnaireReply decoded = reply.value<QuestionnaireReply>();
        map = decoded.dictionary;
        body = decoded.body;
    } else {
        map = dictionary(reply);
        // Written back by the kind-keeping writer: whole numbers stay whole, Booleans stay Booleans.
        if (map)
            body = JsonSerialization::data(*map).value_or(QByteArray());
    }
    if (!map || !ServiceReply::succeeded(*map))
        return false;
    std::shared_ptr<EDDAPIDataModel> model;
    // With no factory installed the model stays null, and the EDD services below are set to that
    // null. A factory that fails ends the call before any service is changed.
    if (const QuestionnaireModelFactory &factory = questionnaireModelFactory()) {
        QString error;
        model = factory(body, &error);
        if (!model) {
            qWarning().noquote() << "Error converting NSDictionary to model: " + error;
            return false;
        }
    }
    // Each EDD service receives the same model, replacing the one from an earlier reply.
    for (const ServiceModelPtr &service : ServicesConfiguration::shared().allServices) {
        if (service && service->service == ServiceType::EDD)
            service->EDDDataModel = model;
    }
    return true;
}

} // namespace SetupParser

} // namespace NimbraPro
