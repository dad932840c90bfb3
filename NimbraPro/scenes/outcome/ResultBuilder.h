#pragma once

#include "NimbraPro/core/VerificationStatusModel.h"

#include <QString>
#include <QVariantMap>
#include <memory>
#include <optional>

namespace NimbraPro {

class LanguageSelectionDelegate;
class NavigationController;
class PersistentProfileModel;
class ViewController;

// Builds the result scene on the kit's navigation controller; the caller presents the
// controller it returns (after any alert on show is dismissed). `messageString` is shown,
// `verificationStatus` is the status already known, `isWaitForStatus` makes the scene wait
// for the status, `resultDict` is a creation reply to act on, `delegate` is told about a
// language chosen from the scene and `selectedPersistentProfile` is a saved profile to use.
class ResultBuilder
{
public:
    static ViewController *build(NavigationController *navigationController, const QString &messageString,
        const VerificationStatusModelPtr &verificationStatus, bool isWaitForStatus,
        const std::optional<QVariantMap> &resultDict, LanguageSelectionDelegate *delegate,
        const std::shared_ptr<PersistentProfileModel> &selectedPersistentProfile);
};

} // namespace NimbraPro
