#pragma once

namespace NimbraPro {

// What the web-flow screen asks of its view model.
class EKYCViewModel
{
public:
    virtual ~EKYCViewModel() = default;

    // The screen has loaded: the page to show, and the status polling stopped when the web
    // flow is the only service.
    virtual void start() = 0;
    // The web verification has ended: the next service, or the final answer.
    virtual void goToNextService() = 0;
};

} // namespace NimbraPro
