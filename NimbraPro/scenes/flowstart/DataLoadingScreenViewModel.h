#pragma once

#include "NimbraPro/platform/Scene.h"

#include <QVariantMap>

namespace NimbraPro {

// What the data-loading view model reports to its screen.
enum class DataLoadingScreenOutput {
    dataLoaded, // the set-up is stored: lay out in the selected language's direction
    selfDismiss, // end the kit
    updateEncryptedKey, // a set-up fetch has begun: show the verification id
    loadingFailed, // a reply left the flow with nowhere to go: tell the user, keep the way out
};

// The inputs of the data-loading view model.
class DataLoadingScreenViewModelInput
{
public:
    virtual ~DataLoadingScreenViewModelInput() = default;
    // Creates the verification, or fetches its set-up once its id is known.
    virtual void start() = 0;
    // Hands the payload in force to the host (asking the service to cancel when it is no
    // success) and ends the verification's hand-over.
    virtual void close() = 0;
    // Clears the verification's shared state.
    virtual void tearDownVerification() = 0;
    // Hands `payload` to the host's completion directly; only the first hand-over counts.
    virtual void callCompletion(const QVariantMap &payload) = 0;
};

class DataLoadingScreenViewModel :
    public SceneViewModel<DataLoadingScreenOutput>,
    public DataLoadingScreenViewModelInput
{ };

} // namespace NimbraPro
