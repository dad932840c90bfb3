#pragma once

namespace NimbraPro {

// What the requirements screen asks of its view model.
class VerificationRequirementsViewModel
{
public:
    virtual ~VerificationRequirementsViewModel() = default;

    // Lists every service of the verification as a collapsed section.
    virtual void loadSections() = 0;
    // Opens the section at `index` and closes the one open before; closes it when it was open.
    virtual void toggleSection(int index) = 0;
    // Opens the scene of the current service.
    virtual void proceed() = 0;
    // The screen is about to be shown: the screen name and the request-log record.
    virtual void screenWillAppear() = 0;
};

} // namespace NimbraPro
