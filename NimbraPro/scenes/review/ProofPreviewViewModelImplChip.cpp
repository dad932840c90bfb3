/*
 * Runs the document-chip exchange over the shared auto-capture socket. connectDocumentChipSocket()
 * opens the connection and starts the tick timer, socketDidConnect() asks the screen for the
 * image, and the screen answers through sendDocumentChipProof(). handleDocumentChipReply() then
 * either fills NFCDataModelObject or falls back to handOverProof(), which updateDuration() also
 * does when no reply comes in time. isEmitResponse and m_documentChipStopped block further
 * connections, and nothing here clears them, so a view model goes through the exchange once.
 */
#include "ProofPreviewViewModelImpl.h"

#include "NimbraPro/core/AppSettings.h"
#include "NimbraPro/core/DictionaryValues.h"
#include "NimbraPro/core/RequestObjectConfiguration.h"
#include "NimbraPro/core/ServicesConfiguration.h"
#include "NimbraPro/platform/Crypto.h"
#include "NimbraPro/platform/Reachability.h"
#include "NimbraPro/platform/ServiceSettings.h"
#include "NimbraPro/server/RequestLog.h"
#include "NimbraPro/server/SocketHelper.h"
#include "NimbraPro/server/SocketManagerAutoCapture.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace NimbraPro {

namespace {

const QString ImageProofPrefix = QStringLiteral("data:image/png;base64,");
const QString SkipSuffix = QStringLiteral(" -> skip the NFC flow");

void sendChipLog(const QString &code, const QString &info)
{
    RequestLog::shared().sendLog(requestReference, code, info, QString());
}

// A missing key and a value of another type both give an empty text, which the acceptance check
// treats as a missing field.
QString textOf(const QJsonObject &object, const char *key)
{
    const QJsonValue value = object.value(QLatin1String(key));
    return value.isString() ? value.toString() : QString();
}

// Only a JSON true counts; the text "true" or the number 1 gives false.
bool flag(const QJsonObject &object, const char *key)
{
    const QJsonValue value = object.value(QLatin1String(key));
    return value.isBool() && value.toBool();
}

// The stored first proof without its image prefix; empty for anything else.
QString storedFrame()
{
    const ServiceModelPtr &service = ServicesConfiguration::shared().currentService;
    if (!service || !service->rawDataObject)
        return QString();
    // The record may hold the proof as bytes or as text, so both are read. A Base64 data URI is
    // plain ASCII, which makes the Latin-1 conversion lossless.
    const QVariant proof = service->rawDataObject->value(QStringLiteral("proof"));
    QString stored;
    if (proof.typeId() == QMetaType::QByteArray)
        stored = QString::fromLatin1(proof.toByteArray());
    else if (DictionaryValues::isText(proof))
        stored = proof.toString();
    return stored.startsWith(ImageProofPrefix) ? stored.mid(ImageProofPrefix.size()) : QString();
}

} // namespace

int mrzCheckDigit(const QString &text)
{
    static constexpr int weights[] = { 7, 3, 1 };
    int sum = 0;
    for (qsizetype index = 0; index < text.size(); ++index) {
        const char16_t character = text.at(index).unicode();
        // Stays 0 for "<" and the blank, which still take up a place in the weight sequence. An
        // unsupported character, lower-case letters included, discards the whole sum.
        int value = 0;
        if (character >= u'0' && character <= u'9')
            value = character - u'0';
        else if (character >= u'A' && character <= u'Z')
            value = character - u'A' + 10;
        else if (character != u'<' && character != u' ')
            return 0;
        // For "AB2" this adds 10 * 7, 11 * 3 and 2 * 1, which makes 105, so the check digit is 5.
        sum += value * weights[index % 3];
    }
    return sum % 10;
}

void ProofPreviewViewModelImpl::connectDocumentChipSocket()
{
    // Also stops a delayed reconnection that was scheduled before the reply came or the exchange
    // was stopped.
    if (isEmitResponse || m_documentChipStopped)
        return;
    SocketManagerAutoCapture &socket = SocketManagerAutoCapture::shared();
    socket.socketURL = SocketManagerAutoCapture::documentChipURL();
    socket.connect();
    socket.delegate = this;
    // A reconnection keeps the running timer and its count, so the 15 ticks cover all connection
    // attempts together and do not start anew with each one.
    if (!timer || !timer->isValid())
        timer = Timer::scheduled(documentChipTickInterval, true, [this](Timer &) { updateDuration(); });
}

void ProofPreviewViewModelImpl::socketDidReceive(const QString &text)
{
    // Handled after the socket's own handler has returned.
    MainQueue::async(this, [this, text] { MainQueue::async(this, [this, text] { handleDocumentChipReply(text); }); });
}

void ProofPreviewViewModelImpl::socketDidConnect()
{
    // Runs after a reconnection too, so the screen is asked for the image again and the message
    // goes out over the new connection.
    emitOutput(Output::sendNFCData);
    sendChipLog(QStringLiteral("KQMOB35"), QString());
}

void ProofPreviewViewModelImpl::socketDidDisconnect()
{
    sendChipLog(QStringLiteral("KQMOB36"), QString());
    // A disconnection after a reply or a deliberate stop is expected and must not count as a lost
    // connection.
    if (isEmitResponse || m_documentChipStopped)
        return;
    if (m_documentChipReconnects >= maximumDocumentChipReconnects)
        return; // the time-out hands the proof over
    ++m_documentChipReconnects;
    // After the socket manager has finished with the old connection, and not at once.
    MainQueue::asyncAfter(documentChipReconnectDelay, this, [this] { connectDocumentChipSocket(); });
}

void ProofPreviewViewModelImpl::sendDocumentChipProof(const QString &frame, const QString &plainFrame)
{
    // The first side sends the image the screen has just cropped. Once the service holds a proof,
    // that stored image is sent in its place.
    Q_UNUSED(plainFrame)
    const QString chosen = ServicesConfiguration::shared().currentServiceHasProof() ? storedFrame() : frame;
    const QString constant = ServiceSettings::shared().value(QLatin1String(ServiceSettings::IntegrityConstant));
    // The hash covers frame, request reference and constant in exactly this order; changing the
    // order, the encoding or the frame afterwards gives a token that no longer matches the
    // message.
    const QString token = Crypto::sha256Hex((chosen + requestReference + constant).toUtf8()).toLower();
    const QJsonObject message { { QStringLiteral("reference"), requestReference }, { QStringLiteral("token"), token },
        { QStringLiteral("frame"), chosen }, { QStringLiteral("source"), QStringLiteral("SDK") } };
    sendChipLog(QStringLiteral("KQMOB37"), QString());
    emitOutput(Output::startNFCReading);
    SocketManagerAutoCapture &socket = SocketManagerAutoCapture::shared();
    // If the connection has gone in the meantime nothing is written, and a reconnection or the
    // time-out carries the exchange on.
    if (socket.isConnected)
        socket.write(QString::fromUtf8(QJsonDocument(message).toJson(QJsonDocument::Compact)));
}

void ProofPreviewViewModelImpl::handleDocumentChipReply(const QString &text)
{
    sendChipLog(QStringLiteral("KQMOB12"), QStringLiteral("Responce Recieved from ML"));
    // Set before parsing, so that even an unreadable reply ends the reconnections and keeps the
    // time-out from handing over a second time.
    isEmitResponse = true;
    // Wrapped, so that a bare value at the top level parses as well.
    QJsonParseError error;
    const QJsonDocument wrapped = QJsonDocument::fromJson(QByteArray("[") + text.toUtf8() + QByteArray("]"), &error);
    // The brackets turn {"a":1} into an array of one. An empty text gives no element and "1,2"
    // gives two, so both are refused.
    if (error.error != QJsonParseError::NoError || wrapped.array().size() != 1) {
        sendChipLog(QStringLiteral("KQMOB101"),
            QStringLiteral("Exception for  ML responce Cannot decode by json ") + SkipSuffix);
        handOverProof();
        return;
    }
    const QJsonValue reply = wrapped.array().first();
    if (!reply.isObject()) {
        sendChipLog(
            QStringLiteral("KQMOB101"), QStringLiteral("Dictionary from ML Cannot decode by json ") + SkipSuffix);
        handOverProof();
        return;
    }
    if (isMLKitGotData)
        return;
    // Queued rather than called, so the reply is fully evaluated first; the stop is also queued
    // ahead of the work finishDocumentChipHandOff() adds.
    MainQueue::async(this, [this] { stopDocumentChipExchange(); });

    const QJsonObject object = reply.toObject();
    const bool result = flag(object, "result");
    const QJsonValue responseValue = object.value(QStringLiteral("response"));
    // toObject() gives an empty object for a missing or differently typed value, so gaps in the
    // reply turn into empty texts and false flags and end in the refusal below.
    const QJsonObject response = responseValue.toObject();
    const QJsonObject mrzInfo = response.value(QStringLiteral("mrz_info")).toObject();
    const QJsonObject predictions = response.value(QStringLiteral("predictions")).toObject();

    const QJsonObject record = RequestLog::shared().makeLogRecord(
        requestReference, QStringLiteral("KQMOB17"), object.toVariantMap(), QString());
    if (!record.isEmpty())
        SocketHelper::shared().sendLogRecord(record);

    documentNo = textOf(mrzInfo, "document_number");
    expiryDate = textOf(mrzInfo, "expiry_date");
    dob = textOf(mrzInfo, "dob");
    // The overall result is not enough: each of the three fields must be present and carry its own
    // valid flag, since the check string is built from all of them.
    const bool accepted = result && !documentNo.isEmpty() && !expiryDate.isEmpty() && !dob.isEmpty()
        && flag(mrzInfo, "valid_dob") && flag(mrzInfo, "valid_expiry_date") && flag(mrzInfo, "valid_document_number");
    if (!accepted) {
        sendChipLog(QStringLiteral("KQMOB101"),
            QStringLiteral("One of the document, date of birth (DOB), or expiry is invalid.") + SkipSuffix);
        handOverProof();
        return;
    }
    // Has to come before the model is filled, because it rewrites dob and expiryDate to the
    // six-digit form the model takes over.
    appendedMrzString = makeMRZCheckString();
    NFCDataModel model;
    model.appendedNFC = appendedMrzString;
    model.docDob = dob;
    model.docExpiryDate = expiryDate;
    model.documentNo = documentNo;
    model.isUSA = textOf(predictions, "country_code") == QLatin1String("USA");
    NFCDataModelObject = model;
    finishDocumentChipHandOff();
}

QString ProofPreviewViewModelImpl::makeMRZCheckString()
{
    // Expects dates with a four-digit year first: "1990-04-12" becomes "900412". Both fields are
    // changed in place, so a second call would cut two more characters off.
    dob = dob.mid(2).remove(QLatin1Char('-'));
    expiryDate = expiryDate.mid(2).remove(QLatin1Char('-'));
    // Each field is followed by its check digit. "AB2", born 1990-04-12 and expiring 2031-08-15,
    // gives "AB25", "9004126" and "3108158", joined without separators.
    const QString result = documentNo + QString::number(mrzCheckDigit(documentNo)) + dob
        + QString::number(mrzCheckDigit(dob)) + expiryDate + QString::number(mrzCheckDigit(expiryDate));
    sendChipLog(QStringLiteral("KQMOB102"),
        QStringLiteral(" docNumber : ") + documentNo + QStringLiteral(", dob : ") + dob + QStringLiteral(", expiry : ")
            + expiryDate + QStringLiteral(", checkSumString : ") + result
            + QStringLiteral(", OCR Data Data Extracted From ML"));
    return result;
}

void ProofPreviewViewModelImpl::finishDocumentChipHandOff()
{
    MainQueue::async(this, [this] {
        if (!NFCDataModelObject)
            return;
        // With additional pages allowed, the proof is not stored at this point.
        if (!allowPassportAdditionalPage)
            storeProof();
        // The chip itself cannot be read here: the data stays in NFCDataModelObject and the
        // preview stays as it is.
    });
}

void ProofPreviewViewModelImpl::updateDuration()
{
    runCounter += 1;
    if (isMLKitGotData) {
        stopDocumentChipExchange();
        return;
    }
    // The counter is a double but grows by whole ones, so the comparison is exact, and it matches
    // on one tick of a run, not on each later one.
    if (runCounter == documentChipTimeoutTicks) {
        sendChipLog(QStringLiteral("KQMOB17"), QStringLiteral("time-out"));
        if (!isEmitResponse)
            handOverProof();
    }
}

void ProofPreviewViewModelImpl::cancelDocumentChipExchange()
{
    MainQueue::async(this, [this] { stopDocumentChipExchange(); });
}

void ProofPreviewViewModelImpl::stopDocumentChipExchange()
{
    SocketManagerAutoCapture &socket = SocketManagerAutoCapture::shared();
    // The socket is shared, so another object may be its delegate by now; its connection is then
    // left alone and only the counter and timer are reset. This lets openResultScene() call the
    // method even if no exchange was started. The flag is set before the disconnection, so that
    // socketDidDisconnect() does not reconnect.
    if (socket.delegate.get() == this) {
        // Only the exchange's own connection, and no reconnection after it.
        m_documentChipStopped = true;
        if (socket.isConnected && Reachability::shared().isReachable() && socket.socket())
            socket.socket()->forceDisconnect();
    }
    runCounter = 0;
    if (timer)
        timer->invalidate();
    timer.reset();
}

} // namespace NimbraPro
