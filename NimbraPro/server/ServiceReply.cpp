/*
 * Judges a service reply by its "error" value alone; both succeeded overloads end in
 * errorSaysFalse, so a change there alters both.
 */
#include "ServiceReply.h"

#include "NimbraPro/core/DictionaryValues.h"

namespace NimbraPro::ServiceReply {

bool errorSaysFalse(const QVariant &error)
{
    if (DictionaryValues::isBoolean(error))
        return !error.toBool();
    if (DictionaryValues::isText(error)) {
        const QString text = error.toString();
        // The match is exact: "False" or "0 " counts as a failure.
        return text == QLatin1String("false") || text == QLatin1String("0");
    }
    return false;
}

bool succeeded(const QVariantMap &reply)
{
    return errorSaysFalse(reply.value(QStringLiteral("error")));
}

bool succeeded(const QVariant &reply)
{
    const std::optional<QVariantMap> map = DictionaryValues::dictionary(reply);
    return map && succeeded(*map);
}

bool isTransportFailure(const QVariantMap &reply)
{
    // The size test keeps a larger reply that merely contains "Failed" from counting as one.
    return reply.size() == 1 && reply.contains(QStringLiteral("Failed"));
}

} // namespace NimbraPro::ServiceReply
