#pragma once

#include "NimbraPro/platform/SceneDelegate.h"
#include "NimbraPro/platform/ViewController.h"
#include "NimbraPro/scenes/flowstart/LanguageClickDelegate.h"
#include "NimbraPro/scenes/flowstart/LanguageSelectionDelegate.h"
#include "NimbraPro/uikit/ServiceScreenFrame.h"

#include <utility>

class QVBoxLayout;

namespace NimbraPro {

// A screen in the service-screen frame, `Base` being ViewController or a ViewController of
// its own: owns the frame and hands it the lifecycle calls, and the host window's close goes
// to the frame's way back. The screen makes the frame in its constructor (`installFrame`).
template<typename Base> class FramedViewController : public Base
{
public:
    using Base::Base;

    ServiceScreenFrame *frame() const { return m_frame; }

protected:
    void installFrame(const QString &screenId, ServiceScreenFrame::Hooks hooks)
    {
        m_frame = new ServiceScreenFrame(this, screenId, std::move(hooks));
    }

    // The screen's own preparation, before the frame takes the poller's role and logs the
    // screen as shown.
    virtual void prepareToAppear() { }

    void viewWillAppear(bool animated) override
    {
        Base::viewWillAppear(animated);
        prepareToAppear();
        m_frame->viewWillAppear();
    }
    void viewWillDisappear(bool animated) override
    {
        Base::viewWillDisappear(animated);
        m_frame->viewWillDisappear();
    }
    void viewDidLayoutSubviews() override
    {
        Base::viewDidLayoutSubviews();
        if (m_showsStepHeader)
            m_frame->viewDidLayoutSubviews();
    }
    void hostWindowCloseRequested() override { m_frame->backAction(); }

    ServiceScreenFrame *m_frame = nullptr;
    // False for a screen without the step header (the frame's other parts only).
    bool m_showsStepHeader = true;
};

// A step's look under the step header: the screen in the kit's base colour, and the column its
// content goes in, kept clear of the header and the bottom safe area.
QVBoxLayout *addStepContentColumn(ViewController *screen);

// The consent, language and passing-on hooks of a screen that answers the consent and language
// scenes itself: consent presented over `screen` and answered to `consentAnswers`, the
// language scene answered to `languageAnswers`, a chosen language passed on to `passOnTo`.
void addConsentAndLanguageHooks(ServiceScreenFrame::Hooks &hooks, ViewController *screen,
    LanguageClickDelegate *consentAnswers, LanguageSelectionDelegate *languageAnswers,
    const SceneDelegate<LanguageSelectionDelegate> *passOnTo);

// A step of a service: a framed screen that also answers the consent and language scenes
// through the frame, and passes a chosen language on to its own language delegate.
template<typename Base> class ServiceScreenViewController :
    public FramedViewController<Base>,
    public LanguageClickDelegate,
    public LanguageSelectionDelegate
{
public:
    template<typename... BaseArguments>
    explicit ServiceScreenViewController(LanguageSelectionDelegate *delegate, BaseArguments &&...baseArguments)
        : FramedViewController<Base>(std::forward<BaseArguments>(baseArguments)...)
        , m_delegate(delegate)
    { }

    void languageButtonClicked() override { this->m_frame->languageButtonClicked(); }
    void consentCancelled() override { this->m_frame->consentCancelled(); }
    void consentAccepted() override { this->m_frame->consentAccepted(); }
    void languageSelected(const LanguageModelPtr &language) override { this->m_frame->languageSelected(language); }
    void languageScreenClosed() override { this->m_frame->languageScreenClosed(); }

protected:
    // The frame with the consent and language hooks added to the screen's own.
    void installFrame(const QString &screenId, ServiceScreenFrame::Hooks hooks)
    {
        addConsentAndLanguageHooks(hooks, this, this, this, &m_delegate);
        FramedViewController<Base>::installFrame(screenId, std::move(hooks));
    }

    SceneDelegate<LanguageSelectionDelegate> m_delegate;
};

} // namespace NimbraPro
