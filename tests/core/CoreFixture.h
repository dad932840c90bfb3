#pragma once

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QVariantMap>

// The set-up "data" of tests/core/fixtures/setup.json as the service would send it.
inline QVariantMap loadSetupFixture()
{
    QFile file(QStringLiteral(NIMBRA_TEST_DATA_DIR "/fixtures/setup.json"));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QJsonDocument::fromJson(file.readAll()).object().toVariantMap();
}

inline QVariantMap jsonMap(const char *json)
{
    return QJsonDocument::fromJson(QByteArray(json)).object().toVariantMap();
}
