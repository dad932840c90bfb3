#pragma once

#include "NimbraPro/server/RequestLog.h"
#include "NimbraPro/server/SocketHelper.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QList>
#include <QStringList>

namespace NimbraPro::Testing {

// Keeps every request-log record the kit hands over while it lives (earlier ones are
// dropped), and reads each as the service does: "<code> | <screen name> | <details>", the
// details being the record's text, or its dictionary as compact JSON.
class RequestLogCapture
{
public:
    RequestLogCapture()
    {
        // The main socket takes the request log over when it is made: made first, it cannot.
        SocketHelper::shared();
        RequestLog::shared().reset();
        RequestLog::shared().setTransport([this](const QJsonObject &record) { records.append(record); });
    }
    ~RequestLogCapture() { RequestLog::shared().setTransport(nullptr); }
    RequestLogCapture(const RequestLogCapture &) = delete;
    RequestLogCapture &operator=(const RequestLogCapture &) = delete;

    static QString line(const QJsonObject &record)
    {
        const QJsonObject data = record.value(QLatin1String("data")).toObject();
        const QJsonValue details = data.value(QLatin1String("info")).toObject().value(QLatin1String("data"));
        const QString detailText = details.isObject()
            ? QString::fromUtf8(QJsonDocument(details.toObject()).toJson(QJsonDocument::Compact))
            : details.toString();
        return data.value(QLatin1String("status_code")).toString() + QLatin1String(" | ")
            + record.value(QLatin1String("screen_name")).toString() + QLatin1String(" | ") + detailText;
    }

    // The records with one of `codes`, in order.
    QStringList lines(const QStringList &codes) const
    {
        QStringList result;
        for (const QJsonObject &record : records) {
            const QJsonObject data = record.value(QLatin1String("data")).toObject();
            if (codes.contains(data.value(QLatin1String("status_code")).toString()))
                result << line(record);
        }
        return result;
    }

    QList<QJsonObject> records;
};

} // namespace NimbraPro::Testing
