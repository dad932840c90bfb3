#pragma once

#include "NimbraPro/core/FlowState.h"
#include "NimbraPro/platform/LayerBacked.h"

#include <QByteArray>
#include <QPointer>
#include <QWidget>
#include <optional>

class QLabel;

namespace NimbraPro {

class ImageView;
class LayoutConstraint;
class StackView;
class SvgLogoView;

struct FooterState
{
    // Whether the last screen that asked for the footer got none (white label without a custom
    // logo); screens read it to close the gap. Cleared when a verification ends.
    bool isFooterHidden = false;
};
extern FooterState footerState;

inline bool &isFooterHidden = footerState.isFooterHidden;

// The strip at the bottom of the screens: "© Powered by" with the maker's logo, and the
// client's own logo from the set-up's theme when it has one (SVG drawn natively, or an
// image). It is filled once, when it is made.
class PoweredByNimbraProView : public LayerBacked<QWidget>
{
    Q_OBJECT
public:
    static constexpr int footerTag = 909;
    static constexpr int footerHeight = 60;

    explicit PoweredByNimbraProView(QWidget *parent = nullptr);

    // Fills the strip from the flags, the custom logo and the language; run by the constructor.
    virtual void setupUI();
    // Keeps the logos centred in the strip from now on.
    virtual void centreLogos();
    bool areLogosCentred() const { return m_logosCentred; }

    // Outlets.
    QPointer<QLabel> poweredByLabel;
    QPointer<ImageView> nimbraProLogo;
    QPointer<LayoutConstraint> leadingForStackView;
    QPointer<StackView> mainStackForNimbraLogo;
    QPointer<SvgLogoView> svgWebView; // the custom SVG logo, drawn natively
    QPointer<ImageView> customLogo;
    QPointer<LayoutConstraint> widthForLogo;
    QPointer<LayoutConstraint> heightForLogo;
    QPointer<QWidget> centralView;
    QPointer<StackView> poweredByStack;
    QPointer<StackView> logosStackView;

protected:
    virtual QWidget *loadViewFromNib();
    void resizeEvent(QResizeEvent *event) override;

private:
    void placeLogos();

    QPointer<QWidget> m_contentView;
    bool m_logosCentred = false;
};

// Decodes Base64 as the custom SVG logo is sent: characters outside the Base64 alphabet are
// skipped; nothing when what is left is no complete Base64 text.
std::optional<QByteArray> decodeBase64IgnoringUnknownCharacters(const QString &text);

// Pins a new footer (tag 909, 60 points high) across `view`, its top `bottomOffset` points
// above the bottom of the view as laid out now (the top does not follow later size changes;
// the width does). In white-label mode without a custom logo no footer is added: the
// footer-hidden flag is set and nullptr returned.
PoweredByNimbraProView *addPoweredByFooter(QWidget *view, double bottomOffset);

} // namespace NimbraPro
