#pragma once

#include <QByteArray>
#include <QMetaType>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>
#include <functional>
#include <memory>
#include <optional>

namespace NimbraPro {

class EDDAPIDataModel;

struct SetupParserState
{
    // Countries whose documents carry a readable chip, from the set-up's request.
    QStringList nfcSupportedCountries;
};
extern SetupParserState setupParserState;

inline QStringList &nfcSupportedCountries = setupParserState.nfcSupportedCountries;
void parseNFCSupportedCountries(const QStringList &countries);

// Reading of the verification's set-up reply ("verify/data/<id>") into the shared
// configuration. The data-loading view model drives it; the functions here only apply what
// the reply holds, in the service's order of keys.
namespace SetupParser {

// The names of the seven feature flags in "settings", in the order of the flag globals.
const QStringList &featureFlagNames();
// Sets each feature flag to whether `settings` holds exactly its name (none: all off), and
// the client UI flag to the configs' customisation or the set-up's flag.
void applyFeatureFlags(const std::optional<QStringList> &settings);

// The parts of the set-up that the second half needs.
struct SetupParts
{
    QVariantMap data;
    QVariantMap request;
};

// First half of a successful reply: NFC countries, request reference, feature flags, service
// list, theme and the background-check and AML services. None (and nothing applied) when
// "data", "data"."services" or "data"."request" is missing or of another type.
std::optional<SetupParts> applyServicesPart(const QVariantMap &reply);

// Second half: phrases, dial-code and KYB countries, allowed countries, request settings,
// languages and the selected language, then the first service as the current one. False (and
// nothing of this half applied) when "allowed_countries", "translations" or
// "supported_languages" is missing or no list of dictionaries.
bool applyListsPart(const SetupParts &parts);

// Whether any service of the list is a questionnaire.
bool servicesIncludeQuestionnaire();

// Turns the bytes of a questionnaire reply into the questionnaire engine's model, with whole
// numbers, fractions and Booleans kept apart; the entry installs the engine's decoder. None
// (the reason in `error`) when the reply does not decode.
using QuestionnaireModelFactory
    = std::function<std::shared_ptr<EDDAPIDataModel>(const QByteArray &body, QString *error)>;
void setQuestionnaireModelFactory(QuestionnaireModelFactory factory);
// A status-200 questionnaire reply: its dictionary and its bytes.
struct QuestionnaireReply
{
    QVariantMap dictionary;
    QByteArray body;
};
// The questionnaire request's decoder: the reply as a QuestionnaireReply; none when the body
// is no JSON object.
std::optional<QVariant> decodeQuestionnaireReply(const QByteArray &body, QString *error);
// Stores a questionnaire reply (a QuestionnaireReply, or a dictionary) in every questionnaire
// service. False when the reply is no successful dictionary, or an installed factory cannot
// decode it.
bool storeQuestionnaireReply(const QVariant &reply);

} // namespace SetupParser

} // namespace NimbraPro

Q_DECLARE_METATYPE(NimbraPro::SetupParser::QuestionnaireReply)
