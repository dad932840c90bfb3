#pragma once

// The PDF helper's answers as it writes them (NimbraPro/platform/PdfHelperProtocol.h), for the
// stand-in helpers of the tests.

#include "NimbraPro/platform/PdfHelperProtocol.h"

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QTemporaryDir>
#include <QtEndian>
#include <initializer_list>

namespace NimbraPro::HelperAnswers {

// Numbers as the helper writes them: unsigned 32-bit, little-endian.
inline QByteArray numbers(std::initializer_list<quint32> values)
{
    QByteArray bytes;
    for (quint32 value : values) {
        char part[4];
        qToLittleEndian(value, part);
        bytes.append(part, 4);
    }
    return bytes;
}

// One answer: its kind and length, then `payload`.
inline QByteArray answer(PdfHelperProtocol::Answer kind, const QByteArray &payload)
{
    return numbers({ quint32(kind), quint32(payload.size()) }) + payload;
}

// A stand-in helper that reads nothing and never answers (it sleeps `seconds`), written into
// `folder`; its path, or an empty text when it could not be written.
inline QString hangingHelper(const QTemporaryDir &folder, int seconds = 600)
{
    QFile script(folder.filePath(QStringLiteral("hanging-helper")));
    if (!script.open(QIODevice::WriteOnly)
        || script.write("#!/bin/sh\nexec sleep " + QByteArray::number(seconds) + "\n") <= 0)
        return QString();
    script.close();
    script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return script.fileName();
}

} // namespace NimbraPro::HelperAnswers
