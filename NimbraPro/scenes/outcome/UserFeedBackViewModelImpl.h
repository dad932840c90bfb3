#pragma once

#include "UserFeedBackRouter.h"

#include "NimbraPro/platform/Scene.h"

#include <QString>
#include <QVariant>
#include <QVariantMap>
#include <memory>

namespace NimbraPro {

enum class UserFeedBackOutput {
    loadingActivityOn, // the submit button's loading state
    loadingActivityOff,
    showAlert, // popUpMessage in an OK alert; OK closes the scene unless errorValue
};

// Why the user is stuck: one of four reasons and a free text, sent to the service. Changes
// nothing of the verification.
class UserFeedBackViewModelImpl : public SceneViewModel<UserFeedBackOutput>
{
public:
    explicit UserFeedBackViewModelImpl(std::unique_ptr<UserFeedBackRouter> router);
    ~UserFeedBackViewModelImpl() override;

    // The alert of a reply that tells nothing ("message" missing).
    static constexpr const char *FallbackMessage
        = QT_TRANSLATE_NOOP("Nimbra", "Something went wrong, please try again.");

    const std::unique_ptr<UserFeedBackRouter> router;

    // Written by the screen.
    QString key;
    QString reason;
    QString detail;
    // The last reply's "error" (true keeps the scene open after the alert).
    bool errorValue = false;
    // The text of the next alert.
    QString popUpMessage;

    // The screen has loaded: the "Help Screen" log entry.
    void start();
    // Sends key, reason and detail; nothing at all while offline.
    void submitFeedback();
    QVariantMap feedbackParameters() const;
    void handleFeedbackResponse(const QVariant &reply);
    // The service's own text for an error, the kit's thanks (phrase 1369) otherwise.
    void setPopUpMessage(const QString &message, bool isError);

private:
    // The flag the service's replies left; errorValue is forced true only for a reply that
    // says nothing, and the next reply is judged by this one instead.
    bool replyErrorValue = false;
};

} // namespace NimbraPro
