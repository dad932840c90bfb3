#pragma once

#include <QHash>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <functional>
#include <vector>

namespace NimbraPro {

// Hosts and operator constants of the verification service. Nothing of this is built into
// the source: values come from a JSON file and from the environment, over placeholder
// defaults that resolve nowhere. Addresses must use https or wss; plain http and ws are
// accepted for loopback hosts only (the simulator and tests).
//
// File: a JSON object of key → text, read from $NIMBRA_SETTINGS_FILE when set.
// Environment: NIMBRA_<KEY_IN_UPPER_SNAKE_CASE>, for example NIMBRA_API_HOST.
class ServiceSettings
{
public:
    enum class Kind { Address, Text };

    // Addresses: scheme, host and optional port (and path, where noted).
    static constexpr const char *ApiHost = "apiHost"; // production API host
    static constexpr const char *AppHost = "appHost"; // production app host
    static constexpr const char *ApiHostUS = "apiHostUS"; // US-region API host
    static constexpr const char *AppHostUS = "appHostUS"; // US-region app host
    static constexpr const char *StagingApiHost = "stagingApiHost"; // staging API host
    static constexpr const char *AppSdkHost = "appSdkHost"; // customer-creation host
    static constexpr const char *QuestionnaireHost = "questionnaireHost"; // questionnaire host
    static constexpr const char *MainSocketHost = "mainSocketHost"; // app WebSocket endpoint
    static constexpr const char *CustomerSocketHost = "customerSocketHost";
    static constexpr const char *FrameServerHost = "frameServerHost";
    static constexpr const char *FrameServerOrigin = "frameServerOrigin"; // Origin header of the frame server
    static constexpr const char *AutoCaptureHost = "autoCaptureHost";
    static constexpr const char *DocumentChipHost = "documentChipHost";
    static constexpr const char *LogsSocketHost = "logsSocketHost";
    static constexpr const char *ErrorReportHost = "errorReportHost";
    static constexpr const char *BandwidthTestUrl = "bandwidthTestUrl"; // full URL of a ~1.5 MB file
    static constexpr const char *BackOfficeUrl = "backOfficeUrl";
    static constexpr const char *WebAppHost = "webAppHost"; // the web verification pages
    static constexpr const char *IdentityProviderHost = "identityProviderHost"; // outside sign-in of the web flow
    static constexpr const char *PrivacyPolicyUrl = "privacyPolicyUrl";
    static constexpr const char *ClientPrivacyPolicyEnglishUrl = "clientPrivacyPolicyEnglishUrl"; // empty: none
    static constexpr const char *ClientPrivacyPolicyArabicUrl = "clientPrivacyPolicyArabicUrl"; // empty: none
    // Texts.
    static constexpr const char *LogTokenText = "logTokenText"; // 16 characters
    static constexpr const char *IntegrityConstant = "integrityConstant"; // 25 characters
    static constexpr const char *SupportEmail = "supportEmail";
    static constexpr const char *ClientDeclarationArabic = "clientDeclarationArabic";

    static ServiceSettings &shared();

    QString value(const QString &key) const;
    QUrl url(const QString &key) const;
    // Sets one value after checking it; a refused value leaves the old one and fills `error`.
    bool setValue(const QString &key, const QString &value, QString *error = nullptr);
    // Reads a JSON object file; every entry is checked, bad ones are refused one by one.
    bool loadFile(const QString &path, QString *error = nullptr);
    // Applies NIMBRA_SETTINGS_FILE, then the per-key environment variables.
    bool loadEnvironment(QString *error = nullptr);
    // What the kit does when a verification starts: applies the file and the environment over
    // the values in place and returns one message per value refused, naming its key, and one
    // that names the keys left at their placeholders (each once per process).
    QStringList readForVerification();
    // Keys whose value is still the placeholder default (which reaches no service).
    QStringList placeholderKeys() const;
    void resetToDefaults();

    QStringList keys() const;
    static Kind kind(const QString &key);
    static QString environmentName(const QString &key);

    // Called after a value changed (key, old value), on the thread that changed it.
    using ChangeObserver = std::function<void(const QString &key, const QString &oldValue)>;
    void addChangeObserver(ChangeObserver observer);

    static bool isLoopbackHost(const QString &host);
    // https and wss anywhere; http and ws on loopback only.
    static bool isAllowedAddress(const QUrl &url, QString *error = nullptr);

private:
    ServiceSettings();
    void setAndNotify(const QString &key, const QString &value);
    QStringList applyEnvironment();

    QStringList m_placeholdersReported;

    QHash<QString, QString> m_values;
    std::vector<ChangeObserver> m_observers;
};

} // namespace NimbraPro
