/*
 * Declares the input screen, which owns its view model and is also the delegate that receives
 * verification statuses. Its state is the last submitted string, the status routing and plain
 * pointers to its widgets. The pointers are filled when the view loads, so until then the widget
 * accessors return null and the methods that touch widgets must not be called.
 */
#pragma once

#include "PhoneEmailInputViewModelImpl.h"

#include "NimbraPro/scenes/ServiceScreenViewController.h"
#include "NimbraPro/server/VerificationStatusDelegate.h"
#include "NimbraPro/uikit/VerificationStatusRouting.h"

#include <memory>

class QLabel;
class QPushButton;

namespace NimbraPro {

class ImageView;
class LoadingButton;
class StackView;
class TextField;

// The phone and e-mail input screen: the dialling-code box (phone), the input field checked as
// the user types, the hint button, Continue and the wrong-input message.
class PhoneEmailInputViewController :
    public ServiceScreenViewController<ViewController>,
    public VerificationStatusDelegate
{
    Q_OBJECT
public:
    PhoneEmailInputViewController(std::unique_ptr<PhoneEmailInputViewModelImpl> viewModel,
        LanguageSelectionDelegate *delegate, QWidget *parent = nullptr);
    ~PhoneEmailInputViewController() override;

    // The reference stays valid only as long as the screen, which holds the sole owning pointer.
    PhoneEmailInputViewModelImpl &viewModel() { return *m_viewModel; }
    TextField *inputField() const { return m_inputField; }
    LoadingButton *continueButton() const { return m_continueButton; }
    QWidget *countryCodeView() const { return m_countryCodeView; }
    QLabel *countryCodeLabel() const { return m_countryCode; }
    QLabel *countryFlagLabel() const { return m_countryFlag; }
    QWidget *wrongView() const { return m_wrongView; }
    QLabel *headingLabel() const { return m_headingLabel; }
    ImageView *serviceIcon() const { return m_serviceIcon; }
    ImageView *emailIcon() const { return m_emailIcon; }
    QWidget *emailIconTopView() const { return m_emailIconTopView; }
    ImageView *downArrowIcon() const { return m_downArrowIcon; }
    ImageView *hintIcon() const { return m_hintIcon; }
    QWidget *separatorView() const { return m_separatorView; }
    StackView *fieldStackView() const { return m_fieldStackView; }
    StackView *countryCodeStackView() const { return m_countryCodeStackView; }
    StackView *emailStackView() const { return m_emailStackView; }
    // The last string handed to the view model.
    QString inputString() const { return m_inputString; }

    // Applies one view model output to the widgets. It is bound in viewDidLoad, and a direct call
    // needs the view loaded too.
    void handleOutput(PhoneEmailInputOutput output);
    // Submits the field's current text without checking it again; the check lies in Continue being
    // disabled for invalid text, so a direct caller must make sure of valid input itself.
    void sendCode();
    void buttonHintAction();
    void countrySelectButtonAction();

    void didReceiveVerificationStatus(const VerificationStatusModelPtr &status) override;

protected:
    void viewDidLoad() override;
    void prepareToAppear() override;
    void viewDidLayoutSubviews() override;

private:
    // Called once, from viewDidLoad; a second call would add a second set of widgets.
    void buildViews();
    void textFieldDidChange();
    void setTheCodeView();
    void showServiceIcon(const QImage &image);

    std::unique_ptr<PhoneEmailInputViewModelImpl> m_viewModel;
    // Remembers what has been routed, which is how a repeated status is recognised.
    VerificationStatusRouting m_statusRouting;
    QString m_inputString;

    // None of these pointers owns its widget: each is created with a Qt parent inside this screen
    // and is deleted along with it.
    ImageView *m_serviceIcon = nullptr;
    QLabel *m_headingLabel = nullptr;
    QLabel *m_subHeadingLabel = nullptr;
    QWidget *m_countryCodeView = nullptr;
    QLabel *m_countryFlag = nullptr;
    QLabel *m_countryCode = nullptr;
    ImageView *m_downArrowIcon = nullptr;
    QWidget *m_separatorView = nullptr;
    QWidget *m_emailIconTopView = nullptr;
    ImageView *m_emailIcon = nullptr;
    QWidget *m_textFieldView = nullptr;
    StackView *m_fieldStackView = nullptr;
    StackView *m_countryCodeStackView = nullptr;
    StackView *m_emailStackView = nullptr;
    TextField *m_inputField = nullptr;
    QPushButton *m_hintButton = nullptr;
    ImageView *m_hintIcon = nullptr;
    LoadingButton *m_continueButton = nullptr;
    QWidget *m_wrongView = nullptr;
    QLabel *m_wrongInputLabel = nullptr;
};

} // namespace NimbraPro
