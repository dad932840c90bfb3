#pragma once

#include "NimbraPro/platform/ViewController.h"

#include <QString>

class QLabel;
class QPushButton;

namespace NimbraPro {

class ImageView;

// The code help sheet's card: heading, sub-heading (after a code was sent) and three rows of
// advice (the third only before), closed by its cross button.
class MFAHelpViewController : public ViewController
{
    Q_OBJECT
public:
    MFAHelpViewController(const QString &inputData, bool postSendCode, QWidget *parent = nullptr);

    bool postSendCode() const { return m_postSendCode; }
    // Option two as shown: the phrase, then the masked contact after a code was sent.
    QString optionTwoText() const;
    QString maskedContact() const;

    QLabel *headerLabel() const { return m_headerLabel; }
    QLabel *subHeaderLabel() const { return m_subHeaderLabel; }
    QLabel *optionLabel(int row) const;
    QWidget *optionView(int row) const;
    QPushButton *crossButton() const { return m_crossButton; }
    ImageView *crossImage() const { return m_crossImage; }
    ImageView *optionIcon(int row) const;

    void crossButtonClickAction();

protected:
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;

private:
    QString m_inputData;
    bool m_postSendCode;
    QWidget *m_helpView = nullptr;
    QLabel *m_headerLabel = nullptr;
    QLabel *m_subHeaderLabel = nullptr;
    QLabel *m_optionLabels[3] = {};
    QWidget *m_optionViews[3] = {};
    QPushButton *m_crossButton = nullptr;
    ImageView *m_crossImage = nullptr;
    ImageView *m_optionIcons[3] = {};
};

} // namespace NimbraPro
