// The submission of the questionnaire: conversion, post, reply and the next service.
#include "EDDServiceViewModelImpl.h"

#include "NimbraPro/core/ServicesConfiguration.h"
#include "NimbraPro/platform/Background.h"
#include "NimbraPro/questionnaire/engine/EDDAPIDataModel.h"
#include "NimbraPro/questionnaire/engine/PageRulesManager.h"
#include "NimbraPro/server/ServiceEndpoints.h"
#include "NimbraPro/server/ServiceReply.h"

#include <QPointer>
#include <QThreadPool>

namespace NimbraPro {

using namespace EDDServiceOutput;

// Works only on its arguments, so it can run on a worker without touching the view model. It
// succeeded only when both converted and body are set. Otherwise error carries the text for the
// log, and refused names a document if one was turned down.
EDDServiceViewModelImpl::Conversion EDDServiceViewModelImpl::convert(
    const EDDAPIDataModel &delivered, const QList<QuestionnaireDataModel> &edited, const PdfHelper::CancelFlag &gone)
{
    Conversion conversion;
    PageRulesManager::RefusedAttachment refused;
    conversion.converted = PageRulesManager::convertAnswersForSubmission(
        delivered.data && delivered.data->data ? *delivered.data->data : QList<QuestionnaireDataModel>(), edited,
        &conversion.error, &refused, gone);
    if (!conversion.converted) {
        // Without a name the failure is not tied to one document, so refused stays unset and the
        // general alert is shown.
        if (!refused.name.isEmpty())
            conversion.refused = refused;
        return conversion;
    }
    EDDAPIDataModel model = delivered;
    if (!model.data)
        model.data = MainEDDDataClass();
    model.data->data = conversion.converted;
    conversion.body = model.questionnairesForSubmission();
    // Here converted is already set while body is not, which is why conversionFinished() tests
    // both.
    if (!conversion.body)
        conversion.error = QStringLiteral("the questionnaire list could not be written");
    return conversion;
}

void EDDServiceViewModelImpl::submitQuestionnaire()
{
    // A second tap is ignored while a conversion or an upload is running. The flag falls again in
    // submissionFailed(), in handleSubmitResponse() or when conversionFinished() finds the
    // submission given up.
    if (m_submitting)
        return;
    emitOutput(ShowLoader { true });
    const ServiceModelPtr service = ServicesConfiguration::shared().currentService;
    if (!service || !service->EDDDataModel) {
        qWarning("Questionnaire not submitted: no questionnaire service is current");
        submissionFailed();
        return;
    }
    m_submitting = true;
    // Copies for the worker: the delivered questionnaires and the answered ones.
    const std::shared_ptr<EDDAPIDataModel> model = service->EDDDataModel;
    auto delivered = std::make_shared<const EDDAPIDataModel>(*model);
    auto edited = std::make_shared<const QList<QuestionnaireDataModel>>(
        questionnaires.value_or(QList<QuestionnaireDataModel>()));
    // The worker only carries this pointer along. It is tested in the main-queue block, because
    // the model may be destroyed while the conversion runs.
    QPointer<EDDServiceViewModelImpl> self = this;
    // A new flag for each submission, so one raised for an earlier submission cannot stop this
    // one. The worker shares ownership, so the flag outlives the model if need be.
    m_submissionGone = std::make_shared<std::atomic_bool>(false);
    Background::pool().start([self, model, delivered, edited, gone = m_submissionGone] {
        auto conversion = std::make_shared<Conversion>(convert(*delivered, *edited, gone));
        MainQueue::async([self, model, conversion] {
            if (self)
                self->conversionFinished(model, std::move(*conversion));
        });
    });
}

void EDDServiceViewModelImpl::conversionFinished(const std::shared_ptr<EDDAPIDataModel> &model, Conversion conversion)
{
    // Given up as the person left the verification: nothing is sent, and nothing to tell.
    if (m_submissionGone && *m_submissionGone) {
        m_submitting = false;
        emitOutput(ShowLoader { false });
        return;
    }
    if (!conversion.converted || !conversion.body) {
        qWarning().noquote() << "Error encoding model:" << conversion.error;
        submissionFailed(conversion.refused);
        return;
    }
    // A repeated submission starts from what was converted.
    if (!model->data)
        model->data = MainEDDDataClass();
    model->data->data = conversion.converted;
    QPointer<EDDServiceViewModelImpl> self = this;
    m_answersUpload
        = ServiceEndpoints::questionnaireAnswers(std::move(*conversion.body), [self](const QVariant &reply) {
              if (self)
                  self->handleSubmitResponse(reply);
          });
}

void EDDServiceViewModelImpl::handleSubmitResponse(const QVariant &reply)
{
    // A reply with no submission pending is dropped, so a repeated one cannot move on to the next
    // service twice.
    if (!m_submitting)
        return;
    m_submitting = false;
    m_answersUpload.reset();
    emitOutput(ShowLoader { false });
    // Left while the answers were on their way: whatever came back, the leaving ends it.
    if (m_submissionGone && *m_submissionGone)
        return;
    // The loader has already stopped above, so the failure is emitted directly; submissionFailed()
    // would stop it a second time.
    if (!ServiceReply::succeeded(reply)) {
        // Refused, unreadable or unsent: the last page stays and Submit sends again.
        emitOutput(SubmissionFailed {});
        return;
    }
    // The step runs in a later turn of the main queue, so goToNextService() checks again whether
    // the person has left in between.
    MainQueue::async(this, [this] { goToNextService(); });
}

// The flag and the loader are cleared before the failure is told, so the screen is free again and
// a new submission is accepted by the time the alert comes up.
void EDDServiceViewModelImpl::submissionFailed(const std::optional<PageRulesManager::RefusedAttachment> &attachment)
{
    m_submitting = false;
    emitOutput(ShowLoader { false });
    emitOutput(SubmissionFailed { attachment });
}

void EDDServiceViewModelImpl::goToNextService()
{
    // An accepted reply's next step, unless the person left meanwhile.
    if (!ServicesConfiguration::shared().currentService || (m_submissionGone && *m_submissionGone))
        return;
    // The country and the page bookkeeping belong to the finished service and are emptied before
    // the router moves on, so none of it carries over.
    country.reset();
    m_engine.skippedPagesList.clear();
    m_engine.jumpedPagesList.clear();
    m_engine.removedQuestionList.clear();
    router->goToNextService();
}

} // namespace NimbraPro
