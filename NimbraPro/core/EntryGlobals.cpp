#include "EntryGlobals.h"

#include "NimbraPro/platform/ServiceSettings.h"

namespace NimbraPro {

namespace {
QString hostBase(const char *key)
{
    QString host = ServiceSettings::shared().value(QLatin1String(key));
    while (host.endsWith('/'))
        host.chop(1);
    return host;
}
} // namespace

QString productionApiBaseURL()
{
    return hostBase(ServiceSettings::ApiHost) + "/";
}

QString productionAppApiV2BaseURL()
{
    return hostBase(ServiceSettings::AppHost) + "/api/v2/";
}

EntryGlobals entryGlobals;

namespace {
// Bases that still hold the production defaults follow the settings when the hosts are
// configured after start (from a file or the environment); a base chosen by a start-up stays.
const bool followsSettings = [] {
    ServiceSettings::shared().addChangeObserver([](const QString &key, const QString &oldValue) {
        auto base = [&oldValue](const char *suffix) {
            QString host = oldValue;
            while (host.endsWith('/'))
                host.chop(1);
            return host + QLatin1String(suffix);
        };
        if (key == QLatin1String(ServiceSettings::ApiHost) && apiBaseURL == base("/"))
            apiBaseURL = productionApiBaseURL();
        if (key == QLatin1String(ServiceSettings::AppHost) && appApiV2BaseURL == base("/api/v2/"))
            appApiV2BaseURL = productionAppApiV2BaseURL();
    });
    return true;
}();
} // namespace

void resetEntryGlobals()
{
    entryGlobals = {};
}

} // namespace NimbraPro
