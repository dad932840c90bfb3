// The upload of the verification request and the reading of its reply.
#include "ResultViewController.h"

#include "NimbraPro/core/AppSettings.h"
#include "NimbraPro/core/CompletionConfiguration.h"
#include "NimbraPro/core/EntryGlobals.h"
#include "NimbraPro/core/RequestObjectConfiguration.h"
#include "NimbraPro/server/CallApi.h"
#include "NimbraPro/server/EncryptionHelper.h"
#include "NimbraPro/server/JsonSerialization.h"
#include "NimbraPro/server/RequestLog.h"
#include "NimbraPro/server/ServiceReply.h"
#include "NimbraPro/uikit/ServiceScreenFrame.h"

#include <QJsonValue>
#include <QLabel>

namespace NimbraPro {

namespace {

// The whole-request deadline of the upload; the inactivity watch is what ends a stalled one.
constexpr double UploadDeadlineSeconds = 6 * 60 * 60;
constexpr double ReplyDelaySeconds = 0.05;

void logReference(const QString &code)
{
    RequestLog::shared().sendLog(requestReference, code, QString(), QString());
}

} // namespace

void ResultViewController::startFinalUpload()
{
    if (!CallApi::isConnectedToNetwork()) {
        MainQueue::async(this, [this] {
            showNoInternetResult();
            revealResultView();
        });
        return;
    }
    MainQueue::async(this, [this] { prepareFinalUpload(); });
}

void ResultViewController::prepareFinalUpload()
{
    const std::optional<FinalUpload::Body> &body = m_viewModel->dataForSubmitToServer();
    if (!body) {
        // Nothing to send: the error outcome and its retry rather than a loader for good.
        showErrorResult();
        return;
    }
    RequestLog::shared().sendLog(QLatin1String(FinalUpload::BodyLogCode), FinalUpload::loggedCopy(*body));
    uploadFinalRequest(*body);
}

void ResultViewController::uploadFinalRequest(const FinalUpload::Body &body)
{
    if (!CallApi::isConnectedToNetwork()) {
        showNoInternetResult();
        revealResultView();
        return;
    }
    // One upload at a time: a new one replaces the one in flight, or the one being written.
    cancelUpload();
    m_requestUploadedToServer = false;
    m_uploadPercentageLbl->setText(UploadProgress::percentText(0));
    m_uploadPercentageLbl->show();
    const quint64 number = ++m_uploadNumber;
    m_writingUpload = true;
    // The body of a large proof is written on a worker, so the screen keeps answering.
    QPointer<ResultViewController> self = this;
    FinalUpload::jsonInBackground(body, this, [self, number](std::optional<QByteArray> json) {
        if (!self || number != self->m_uploadNumber)
            return;
        self->m_writingUpload = false;
        self->sendFinalRequest(std::move(json));
    });
}

void ResultViewController::sendFinalRequest(std::optional<QByteArray> json)
{
    std::optional<HttpRequest> request = json
        ? FinalUpload::request(apiBaseURL, CallApi::authorizationHeader(clientId, secretKey), *json)
        : std::nullopt;
    json.reset();
    if (!request) {
        showErrorResult();
        return;
    }
    request->timeoutSeconds = UploadDeadlineSeconds;
    const quint64 number = m_uploadNumber;
    QPointer<ResultViewController> self = this;
    m_task = HttpClient::shared().send(
        *request,
        [self, number](const HttpResponse &response) {
            if (!self || number != self->m_uploadNumber)
                return;
            self->m_uploadWatch.stop();
            self->m_task.reset();
            self->readUploadReply(response);
        },
        [self, number](qint64 sent, qint64 expected) {
            if (self && number == self->m_uploadNumber)
                self->uploadProgressChanged(sent, expected);
        });
    m_uploadWatch.start();
}

void ResultViewController::cancelUpload()
{
    ++m_uploadNumber;
    m_writingUpload = false;
    m_uploadWatch.stop();
    if (HttpTaskHandle task = std::exchange(m_task, nullptr))
        task->cancel();
}

void ResultViewController::uploadProgressChanged(qint64 sent, qint64 expected)
{
    m_uploadWatch.progressed();
    const std::optional<int> percent = UploadProgress::percent(sent, expected);
    if (!percent)
        return;
    m_uploadPercentageLbl->setText(UploadProgress::percentText(*percent));
    if (*percent != 100 || m_requestUploadedToServer)
        return;
    logReference(QLatin1String(FinalUpload::BodySentCode));
    logReference(QLatin1String(FinalUpload::UploadFinishedCode));
    m_requestUploadedToServer = true;
    showUploadFinishedLoader();
    if (isAsync) {
        // The flow ends as soon as the body is sent; the reply is not read.
        stopTimer(m_timer);
        logReference(QLatin1String(FinalUpload::AsyncFinishCode));
        MainQueue::async(this, [this] { closeVerification(); });
    }
}

void ResultViewController::uploadFailed()
{
    // No progress for too long, or the transport failed: the error outcome, with its retry.
    cancelUpload();
    m_errorShowed = true;
    showErrorResult();
}

void ResultViewController::readUploadReply(const HttpResponse &response)
{
    if (response.error == HttpResponse::Error::Cancelled && !response.hasResponse())
        return;
    if (response.isTransportFailure() || !response.hasResponse()) {
        uploadFailed();
        return;
    }
    const std::optional<QJsonValue> parsed = response.jsonValue();
    const bool success = response.statusCode >= 200 && response.statusCode <= 299;
    if (!parsed) {
        // Unreadable: the kit ends through the data-loading screen, so the host hears once.
        endAfterUnusableReply();
        return;
    }
    if (!parsed->isObject()) {
        if (success)
            uploadFailed();
        else
            endAfterUnusableReply();
        return;
    }
    if (success) {
        handleUploadSuccess(parsed->toObject().toVariantMap());
        return;
    }
    MainQueue::asyncAfter(ReplyDelaySeconds, this,
        [this, reply = parsed->toObject(), body = response.body] { handleUploadFailureReply(reply, body); });
}

void ResultViewController::handleUploadSuccess(const QVariantMap &reply)
{
    RequestLog::shared().sendLog(QLatin1String(FinalUpload::BodyLogCode), reply);
    MainQueue::asyncAfter(ReplyDelaySeconds, this, [this, reply] {
        if (reply.contains(QStringLiteral("error"))
            && ServiceReply::errorSaysFalse(reply.value(QStringLiteral("error")))) {
            m_viewModel->setIsStatusAPIResponseReceived(false);
            m_viewModel->callServiceStatus();
            return;
        }
        // Refused in a 2xx reply: never taken as accepted.
        m_errorShowed = true;
        showErrorResult();
    });
}

void ResultViewController::handleUploadFailureReply(const QJsonObject &reply, const QByteArray &body)
{
    CompletionConfiguration &completion = CompletionConfiguration::shared();
    if (reply.value(QStringLiteral("event")).isString()) {
        // The service's verdict becomes the host's payload, and the kit ends with it.
        completion.completionDictionaryData = reply.toVariantMap();
        closeVerification();
        return;
    }
    if (reply.contains(QStringLiteral("e_data"))) {
        // The sealed text is read from the body as bytes, never widened to UTF-16.
        QByteArray sealed;
        if (reply.value(QStringLiteral("e_data")).isString()) {
            const std::optional<QVariant> withBytes = JsonSerialization::parse(body, QLatin1StringView("e_data"));
            if (withBytes && withBytes->typeId() == QMetaType::QVariantMap)
                sealed = withBytes->toMap().value(QStringLiteral("e_data")).toByteArray();
        }
        const std::optional<QVariantMap> opened = EncryptionHelper::decrypt(sealed, secretKey);
        if (opened && opened->contains(QStringLiteral("event"))) {
            completion.completionDictionaryData = *opened;
            m_requestUploadedToServer = false;
            closeVerification();
            return;
        }
    }
    endAfterUnusableReply();
}

void ResultViewController::endAfterUnusableReply()
{
    // No verdict for the host: the service failed, which the user's cancel in force since the
    // start would misreport.
    CompletionConfiguration &completion = CompletionConfiguration::shared();
    if (secretKey.isEmpty() && !clientId.isEmpty())
        completion.setReferenceOnly();
    else
        completion.setSomethingWentWrong();
    closeVerification();
}

} // namespace NimbraPro
