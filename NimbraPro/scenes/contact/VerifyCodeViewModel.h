#pragma once

#include <QString>

namespace NimbraPro {

// What the code screen asks of its view model.
class VerifyCodeViewModel
{
public:
    virtual ~VerifyCodeViewModel() = default;

    // Once, when the screen has loaded: the layout case, then the first code is sent.
    virtual void start() = 0;
    // The user asked for another code.
    virtual void resendCode() = 0;
    // The boxes hold a complete code.
    virtual void verifyCode(const QString &code) = 0;
    // Characters of a complete code (the boxes in use).
    virtual int codeLength() const = 0;
    // The number or address the code went to, as shown.
    virtual QString maskedContact() const = 0;
    // The number or address typed on the input screen; empty when the set-up carries it.
    virtual QString inputData() const = 0;
};

} // namespace NimbraPro
