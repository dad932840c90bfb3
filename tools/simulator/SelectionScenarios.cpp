/*
 * Builds one long list of country names and derives the allowed countries, the dialling codes and
 * the matching translations from it. A country's position in that list is the key to the rest: it
 * gives the code, the phrase ids and the dialling code, so the lists agree only while they walk
 * the names in the same order. The set-up builders put these lists into the realistic set-up, and
 * the document variant builds on the selection one. The business countries are a separate fixed
 * list.
 */
#include "SelectionScenarios.h"

#include "FlowScenarios.h"
#include "ServiceEndpoints.h"

namespace NimbraPro::Sim {

namespace {

// Real names, then the awkward ones: equal names, accents (composed and decomposed),
// lower-case first letters and a name beyond the basic plane.
const char *const namedCountries[] = { "Afghanistan", "Albania", "Algeria", "Andorra", "Angola", "Argentina", "Armenia",
    "Australia", "Austria", "Bahamas", "Bangladesh", "Belgium", "Bolivia", "Brazil", "Bulgaria", "Canada", "Chile",
    "China", "Colombia", "Congo", "Congo", "Costa Rica", "C\u00f4te d'Ivoire", "Co\u0302te Verte", "Croatia",
    "Cura\u00e7ao", "Czechia", "Denmark", "Ecuador", "Egypt", "Estonia", "Finland", "France", "Germany", "Greece",
    "India", "Indonesia", "Ireland", "Italy", "Japan", "Kenya", "Mexico", "Netherlands", "Nigeria", "Norway",
    "Pakistan", "Peru", "Poland", "Portugal", "R\u00e9union", "Romania", "Saint Barth\u00e9lemy", "Spain", "Sweden",
    "Tanzania, United Republic of", "Turkey", "T\u00fcrkiye", "Uganda", "Ukraine", "United Arab Emirates",
    "United Kingdom", "United States", "Uruguay", "Viet Nam", "Zambia", "Zimbabwe", "aland Islands", "eSwatini",
    "\u00c5land", "\u00d6sterreich", "\U0001F30D Earth" };

// Counts in two letters, the second one fastest: 0 gives aa, 27 gives bb and 249 gives jp. The
// codes are made up, not the countries' real ones, and stay distinct up to index 675.
QString codeOf(int index)
{
    return QString(QChar('a' + index / 26 % 26)) + QChar('a' + index % 26);
}

} // namespace

QStringList SelectionScenarios::countryNames()
{
    QStringList names;
    for (const char *name : namedCountries)
        names << QString::fromUtf8(name);
    // Generated names up to 250, alternating the case of their first letter.
    for (int index = 0; names.size() < 250; ++index) {
        // The index is padded to three digits. An index divisible by 3 puts the whole name in
        // lower case: 0 gives province 000 of numbers, 1 gives Province 001 of Numbers.
        const QString name = QStringLiteral("Province %1 of Numbers").arg(index, 3, 10, QChar('0'));
        names << (index % 3 == 0 ? name.toLower() : name);
    }
    return names;
}

QJsonArray SelectionScenarios::allowedCountries()
{
    QJsonArray allowed;
    const QStringList names = countryNames();
    for (int index = 0; index < names.size(); ++index) {
        // The even phrase is the nationality and the odd one the country's name, as
        // selectionSetup() fills them. Argentina at index 5 gets 30010, sent as a number, and
        // 30011, sent as a string.
        allowed.append(QJsonObject { { "iso", codeOf(index) }, { "nicename", names[index] },
            { "phrase_id", 30000 + 2 * index }, { "country_phrase_id", QString::number(30001 + 2 * index) } });
    }
    return allowed;
}

QJsonArray SelectionScenarios::dialCodeCountries()
{
    QJsonArray dialCodes;
    const QStringList names = countryNames();
    for (int index = 0; index < names.size(); ++index) {
        // phrase_id here is the odd id, the country's name, while the same key in
        // allowedCountries() holds the nationality.
        QJsonObject entry { { "id", index + 1 }, { "iso", codeOf(index) }, { "nicename", names[index] },
            { "phrase_id", QString::number(30001 + 2 * index) } };
        // Andorra, at index 3, goes without a dialling code; the others count up from 20, so
        // Albania at index 1 gets 21.
        if (index != 3)
            entry.insert("phonecode", 20 + index);
        dialCodes.append(entry);
    }
    return dialCodes;
}

QJsonArray SelectionScenarios::kybCountries()
{
    return QJsonArray { QJsonObject { { "iso_code", "zm" }, { "kyb_country_state", "Zambia" } },
        QJsonObject { { "iso_code", "dz" }, { "kyb_country_state", "algeria" } },
        QJsonObject { { "iso_code", "xe" }, { "kyb_country_state", "" } }, QJsonObject {},
        QJsonObject { { "iso_code", "us-ca" }, { "kyb_country_state", "California" } },
        QJsonObject { { "iso_code", "us-ny" }, { "kyb_country_state", "New York" } },
        QJsonObject { { "iso_code", "ci" }, { "kyb_country_state", QString::fromUtf8("C\u00f4te d'Ivoire") } },
        QJsonObject { { "kyb_country_state", "No code" } } };
}

QJsonObject SelectionScenarios::selectionSetup()
{
    QJsonObject data = FlowScenarios::realisticSetup();
    // toObject() returns a copy, so each changed object has to be inserted back into its parent,
    // the inner one first, or the change is lost.
    QJsonObject request = data.value(QStringLiteral("request")).toObject();
    request.insert(QStringLiteral("phone_number"), dialCodeCountries());
    data.insert(QStringLiteral("request"), request);
    data.insert(QStringLiteral("allowed_countries"), allowedCountries());
    QJsonObject pending = data.value(QStringLiteral("pending_steps")).toObject();
    QJsonObject kybView = pending.value(QStringLiteral("kyb_view")).toObject();
    kybView.insert(QStringLiteral("kyb_country_lable_list"), kybCountries());
    pending.insert(QStringLiteral("kyb_view"), kybView);
    data.insert(QStringLiteral("pending_steps"), pending);
    // The countries' names and nationalities come from the phrase store.
    QJsonArray translations = data.value(QStringLiteral("translations")).toArray();
    const QStringList names = countryNames();
    for (int index = 0; index < names.size(); ++index) {
        translations.append(QJsonObject { { "phrase_id", QString::number(30000 + 2 * index) },
            { "translation", QStringLiteral("Citizen of %1").arg(names[index]) } });
        translations.append(
            QJsonObject { { "phrase_id", QString::number(30001 + 2 * index) }, { "translation", names[index] } });
    }
    data.insert(QStringLiteral("translations"), translations);
    return data;
}

QJsonObject SelectionScenarios::multiTypeDocumentSetup(const QStringList &types)
{
    QJsonObject data = selectionSetup();
    QJsonObject pending = data.value(QStringLiteral("pending_steps")).toObject();
    QJsonObject document = pending.value(QStringLiteral("document_view")).toObject();
    document.insert(QStringLiteral("supported_types"), QJsonArray::fromStringList(types));
    pending.insert(QStringLiteral("document_view"), document);
    data.insert(QStringLiteral("pending_steps"), pending);
    return data;
}

void SelectionScenarios::statusWhileSelecting(
    ServiceEndpoints &endpoints, const QString &status, bool hasRetry, int fromPoll)
{
    endpoints.setVerificationStatus(QJsonObject { { "status", status }, { "has_retry", hasRetry },
        { "reason", QJsonObject {} }, { "retry_services", QJsonArray {} } });
    // Starts the poll count again, so fromPoll counts from this call: with 2, the first poll gets
    // empty data and the second gets the status.
    endpoints.setStatusFromPoll(fromPoll);
}

} // namespace NimbraPro::Sim
