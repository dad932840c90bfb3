/*
 * Helpers for a fake HTTP exchange: one wraps a body as a successful JSON reply, another builds
 * the service a screen is opened for, and a third reads verification codes back out of the
 * recorded requests.
 */
#pragma once

// What the contact screens' windowed tests send and read back.

#include "NimbraPro/core/ServiceModel.h"
#include "NimbraPro/core/ServiceType.h"
#include "NimbraPro/platform/FakeHttpClient.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QStringList>
#include <memory>

namespace NimbraPro::Testing {

inline HttpResponse json(const QByteArray &body)
{
    return HttpResponse::reply(200, body, { { "Content-Type", "application/json" } });
}

inline ServiceModelPtr makeService(ServiceType type, int length)
{
    auto service = std::make_shared<ServiceModel>();
    service->service = type;
    // The key is worked out from the type, so the two cannot disagree.
    service->key = serviceKey(type);
    service->length = length;
    return service;
}

// The codes posted for checking, in order.
inline QStringList checkedCodes(const FakeHttpClient &http)
{
    QStringList codes;
    for (const HttpRequest &request : http.requests()) {
        const QVariantMap body = QJsonDocument::fromJson(request.body).object().toVariantMap();
        // A body that is not a JSON object parses to an empty map and is passed over.
        if (body.contains("verification_code"))
            codes << body.value("verification_code").toString();
    }
    return codes;
}

} // namespace NimbraPro::Testing
