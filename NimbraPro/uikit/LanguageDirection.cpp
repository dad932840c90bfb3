/*
 * Turns the selected language into a layout direction and spreads it to the kit's class-wide
 * appearance, then to the screen that asks for it. languageSemanticContentAttribute() is read
 * afresh on each application, so a language change takes effect at the next call. The log helper
 * is separate: it reads the current service and prefixes a message by its kind.
 */
#include "LanguageDirection.h"

#include "NimbraPro/core/LanguageModel.h"
#include "NimbraPro/core/ServicesConfiguration.h"
#include "NimbraPro/platform/Scheduler.h"
#include "NimbraPro/platform/ViewController.h"

namespace NimbraPro {

SemanticContentAttribute languageSemanticContentAttribute()
{
    return isRightToLeftLanguageSelected() ? SemanticContentAttribute::forceRightToLeft
                                           : SemanticContentAttribute::forceLeftToRight;
}

void applyLanguageDirectionAppearance()
{
    const SemanticContentAttribute attribute = languageSemanticContentAttribute();
    Appearance &appearance = Appearance::shared();
    for (Appearance::ViewClass viewClass : { Appearance::ViewClass::View, Appearance::ViewClass::TableView,
             Appearance::ViewClass::TableViewCell, Appearance::ViewClass::Label, Appearance::ViewClass::SearchBar }) {
        appearance.setSemanticContentAttribute(viewClass, attribute);
    }
}

// Members of ViewController that belong with the kit's language handling.

void ViewController::applyLanguageDirection()
{
    // The appearance is set before the layout pass, so that pass runs with the new direction in
    // place.
    applyLanguageDirectionAppearance();
    layoutIfNeeded();
}

void ViewController::applyLanguageDirectionOnMain()
{
    // The queued block can run after this screen is deleted; the QPointer then reads null, where a
    // captured this would dangle.
    QPointer<ViewController> guard(this);
    MainQueue::async([guard] {
        // The appearance is set even when the screen has gone meanwhile; later screens use it.
        if (guard)
            guard->applyLanguageDirection();
        else
            applyLanguageDirectionAppearance();
    });
}

QString captureModeLogMessage(const QString &message)
{
    const ServiceModelPtr service = ServicesConfiguration::shared().currentService;
    // Both the service and its kind can be absent, and the switch dereferences both. With the
    // document kind, "opened" becomes "UI: Document opened".
    if (!service || !service->service)
        return {};
    switch (*service->service) {
    case ServiceType::face:
        return QStringLiteral("UI: Face ") + message;
    case ServiceType::document:
        return QStringLiteral("UI: Document ") + message;
    case ServiceType::documentTwo:
        return QStringLiteral("UI: Doc2 ") + message;
    case ServiceType::consent:
        return QStringLiteral("UI: Consent ") + message;
    case ServiceType::address:
        return QStringLiteral("UI: Address ") + message;
    default:
        return {};
    }
}

} // namespace NimbraPro
