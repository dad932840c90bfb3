#pragma once

#include "FinalUpload.h"

#include "NimbraPro/core/VerificationStatusModel.h"

#include <QString>
#include <optional>

namespace NimbraPro {

// What the result screen asks of its view model and reads from it.
class ResultViewModel
{
public:
    virtual ~ResultViewModel() = default;

    // Once the screen has loaded: picks the scene's mode from what it was built with.
    virtual void start() = 0;
    // When the screen will appear and again when it will disappear: the poller's delegate role,
    // the screen name and the status re-check timer.
    virtual void screenWillAppear() = 0;
    // Fills the body of the final upload from the current service.
    virtual void prepareSubmissionData() = 0;
    virtual void showRetryScreen() = 0;
    virtual void callServiceStatus() = 0;
    virtual void callOCRStatus() = 0;
    virtual void callRequestStatus() = 0;
    virtual void setNoInternetErrorResult() = 0;

    // Texts of the screen (phrases as plain text, empty when missing).
    virtual QString phraseText(const QString &id) const = 0;
    virtual QString waitingMessageText() const = 0;
    virtual QString acceptedFaceOnlyNoteText() const = 0;
    virtual QString acceptedNoteText() const = 0;

    // The screen is on display; events that need it are dropped while it is false.
    virtual bool isinMemory() const = 0;
    virtual void setIsinMemory(bool inMemory) = 0;
    // A service-status or OCR-status request is outstanding.
    virtual bool isStatusApiCalled() const = 0;
    virtual bool isOCRApiCalled() const = 0;
    // Cleared by the screen before it asks the service status again.
    virtual void setIsStatusAPIResponseReceived(bool received) = 0;
    virtual VerificationStatusModelPtr verificationStatus() const = 0;
    virtual const std::optional<FinalUpload::Body> &dataForSubmitToServer() const = 0;
};

} // namespace NimbraPro
