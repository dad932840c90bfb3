#pragma once

#include "NimbraPro/core/VerificationStatusModel.h"

namespace NimbraPro {

class NavigationController;
class ViewController;

// Builds the decline-result scene for a declined status; the caller pushes it (not animated).
class DeclineResultBuilder
{
public:
    static ViewController *build(
        NavigationController *navigationController, const VerificationStatusModelPtr &verificationStatus);
};

} // namespace NimbraPro
