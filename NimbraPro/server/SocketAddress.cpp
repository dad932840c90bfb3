/*
 * Turns a host setting into a socket address or an origin. socketAddress changes the scheme, joins
 * the paths and rebuilds the query before it asks ServiceSettings for permission, so the check
 * sees the finished address.
 */
#include "SocketAddress.h"

#include "NimbraPro/platform/ServiceSettings.h"

#include <QUrlQuery>

namespace NimbraPro {

std::optional<QUrl> socketAddress(const char *hostSetting, const QString &path, const SocketQuery &query)
{
    QUrl address = ServiceSettings::shared().url(QString::fromLatin1(hostSetting));
    if (!address.isValid() || address.host().isEmpty())
        return std::nullopt;
    const QString scheme = address.scheme().toLower();
    if (scheme == QLatin1String("https"))
        address.setScheme(QStringLiteral("wss"));
    else if (scheme == QLatin1String("http"))
        address.setScheme(QStringLiteral("ws"));
    QString prefix = address.path();
    // The given path brings its own leading slash: "/base/" and "/face" join as "/base/face".
    while (prefix.endsWith(QLatin1Char('/')))
        prefix.chop(1);
    address.setPath(prefix + path);
    address.setFragment(QString());
    if (query.isEmpty()) {
        address.setQuery(QString());
    } else {
        QUrlQuery items;
        for (const auto &[key, value] : query) {
            // An id not given yet still leaves "key=": a null value would drop the "=".
            const QString encoded = QString::fromLatin1(QUrl::toPercentEncoding(value));
            // addQueryItem expects encoded text, so "a&b" must arrive as "a%26b" to remain one
            // value.
            items.addQueryItem(key, encoded.isNull() ? QStringLiteral("") : encoded);
        }
        address.setQuery(items);
    }
    if (!address.isValid() || !ServiceSettings::isAllowedAddress(address))
        return std::nullopt;
    return address;
}

QByteArray settingOrigin(const char *setting)
{
    const QUrl address = ServiceSettings::shared().url(QString::fromLatin1(setting));
    if (!address.isValid() || address.host().isEmpty())
        return {};
    return address.adjusted(QUrl::RemovePath | QUrl::RemoveQuery | QUrl::RemoveFragment | QUrl::RemoveUserInfo)
        .toString(QUrl::FullyEncoded)
        .toUtf8();
}

} // namespace NimbraPro
