#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QStringList>

class QString;

namespace NimbraPro::Sim {

class ServiceEndpoints;

// Country lists of the selection screens as the service sends them: about 250 allowed
// countries with equal, accented and mixed-case names, the dialling-code list and the
// business-country labels (one empty, one missing).
class SelectionScenarios
{
public:
    // The country names in the service's order (not sorted).
    static QStringList countryNames();
    // "allowed_countries" entries: "iso", "nicename", "phrase_id", "country_phrase_id".
    static QJsonArray allowedCountries();
    // "phone_number" entries: "id", "iso", "nicename", "phonecode" (missing on one entry).
    static QJsonArray dialCodeCountries();
    // "kyb_country_lable_list" entries: "iso" and "kyb_country_state", one label empty and
    // one entry without a label or code.
    static QJsonArray kybCountries();
    // The realistic set-up with these lists in place.
    static QJsonObject selectionSetup();
    // The selection set-up whose document service offers `types` (repeats allowed), in order.
    static QJsonObject multiTypeDocumentSetup(const QStringList &types);
    // The status poll reports `status` (with or without a retry) from poll `fromPoll` on, so
    // that it arrives while the user is still choosing a document or a country.
    static void statusWhileSelecting(ServiceEndpoints &endpoints, const QString &status, bool hasRetry, int fromPoll);
};

} // namespace NimbraPro::Sim
