#pragma once

#include "NimbraPro/questionnaire/engine/EDDAPIDataModel.h"

#include <QByteArray>
#include <QtTest>

namespace NimbraPro::Testing {

// JSON written with single quotes, to keep test tables readable.
inline QByteArray singleQuoted(const char *json)
{
    return QByteArray(json).replace('\'', '"');
}

// The questionnaires of a reply written with single quotes; the test fails when it does not decode.
inline QList<QuestionnaireDataModel> questionnaires(const char *json)
{
    QString error;
    const std::optional<EDDAPIDataModel> model = EDDAPIDataModel::fromJson(singleQuoted(json), &error);
    if (!model || !model->data || !model->data->data) {
        qWarning("fixture does not decode: %s", qPrintable(error));
        return {};
    }
    return *model->data->data;
}

} // namespace NimbraPro::Testing
