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

QString initiatedSource;
QString initiatedSourceVersion;
std::optional<QString> hostEncryptedId;
QString encryptedId;
QString apiBaseURL = productionApiBaseURL();
QString appApiV2BaseURL = productionAppApiV2BaseURL();

void resetEntryGlobals()
{
    initiatedSource.clear();
    initiatedSourceVersion.clear();
    hostEncryptedId.reset();
    encryptedId.clear();
    apiBaseURL = productionApiBaseURL();
    appApiV2BaseURL = productionAppApiV2BaseURL();
}

} // namespace NimbraPro
