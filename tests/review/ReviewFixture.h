#pragma once

#include "entry/EntryFixture.h"

#include "NimbraPro/core/RequestObjectConfiguration.h"
#include "NimbraPro/core/ServicesConfiguration.h"
#include "NimbraPro/platform/PrivateFileStore.h"
#include "NimbraPro/server/RequestLog.h"
#include "NimbraPro/server/SocketHelper.h"
#include "support/KitWindow.h"

#include <QJsonObject>
#include <QStringList>

// A kit window over a plain screen, one current service and every request-log record kept.
class ReviewFixture : public EntryFixture
{
public:
    ReviewFixture()
    {
        NimbraPro::SocketHelper::shared(); // takes the request log over when made: take it back
        NimbraPro::RequestLog::shared().setTransport([this](const QJsonObject &record) { records.append(record); });
        NimbraPro::requestReference = QStringLiteral("ref-1");
    }
    ~ReviewFixture() { NimbraPro::PrivateFileStore::shared().discard(); }

    // A current service of `type`, with raw data unless `withRawData` is false.
    NimbraPro::ServiceModelPtr useService(NimbraPro::ServiceType type, bool withRawData = true)
    {
        auto service = std::make_shared<NimbraPro::ServiceModel>();
        service->key = QStringLiteral("service");
        service->service = type;
        if (withRawData)
            service->rawDataObject = QVariantMap();
        NimbraPro::ServicesConfiguration::shared().allServices = { service };
        NimbraPro::ServicesConfiguration::shared().currentService = service;
        return service;
    }

    // "code info" of every text record, in order.
    QStringList logLines() const
    {
        QStringList lines;
        for (const QJsonObject &record : records) {
            const QJsonObject data = record.value("data").toObject();
            const QJsonValue details = data.value("info").toObject().value("data");
            lines << data.value("status_code").toString() + QLatin1Char(' ')
                    + (details.isString() ? details.toString() : QStringLiteral("{...}"));
        }
        return lines;
    }
    QStringList codes() const
    {
        QStringList result;
        for (const QJsonObject &record : records)
            result << record.value("data").toObject().value("status_code").toString();
        return result;
    }

    QList<QJsonObject> records;
    NimbraPro::Testing::KitWindow window;
};
