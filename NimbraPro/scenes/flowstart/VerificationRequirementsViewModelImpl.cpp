/*
 * Turns the verification's services into display sections and tracks which one is open through
 * each section's expanded flag. loadSections and toggleSection both change the list first and emit
 * reloadData afterwards, so a screen that rereads proofsSections on that output sees the finished
 * state. Going on to the current service is left to the router.
 */
#include "VerificationRequirementsViewModelImpl.h"

#include "NimbraPro/core/PhraseManager.h"
#include "NimbraPro/core/RequestObjectConfiguration.h"
#include "NimbraPro/core/ServiceType.h"
#include "NimbraPro/core/ServicesConfiguration.h"
#include "NimbraPro/platform/UserDefaults.h"
#include "NimbraPro/server/RequestLog.h"

namespace NimbraPro {

QString sectionSubtitlePhraseId(const QString &key)
{
    if (key == QLatin1String("background_checks"))
        return QStringLiteral("276");
    if (key == QLatin1String("face"))
        return QStringLiteral("3073");
    if (key == QLatin1String("phone"))
        return QStringLiteral("270");
    if (key == QLatin1String("email_verify"))
        return QStringLiteral("3596");
    // Any other key, an empty one included, gets this general line.
    return QStringLiteral("3348");
}

QString sectionSubtitle(const QString &key)
{
    return phraseText(sectionSubtitlePhraseId(key));
}

void logRequirementScreen()
{
    RequestLog::shared().sendLog(
        requestReference, QStringLiteral("KQMOB80"), QString(), QStringLiteral("Requirement Screen"));
}

VerificationRequirementsViewModelImpl::VerificationRequirementsViewModelImpl(
    std::unique_ptr<VerificationRequirementsRouter> router)
    : router(std::move(router))
{ }

// Scans for the first open section; toggleSection closes all sections before opening one, so there
// is no second to find. An empty list gives nullopt.
std::optional<int> VerificationRequirementsViewModelImpl::expandedSection() const
{
    for (size_t index = 0; index < m_proofsSections.size(); ++index) {
        if (m_proofsSections[index].expanded)
            return int(index);
    }
    return std::nullopt;
}

void VerificationRequirementsViewModelImpl::loadSections()
{
    for (const ServiceModelPtr &service : ServicesConfiguration::shared().allServices) {
        // Null entries are left out, so a section's index can differ from its service's: in the
        // list A, null, B, service B becomes section 1.
        if (!service)
            continue;
        VerificationRequirementsSection section;
        section.service = phraseText(serviceTitlePhraseId(service->key));
        section.subTitle = sectionSubtitle(service->key);
        section.verificationTypes = service->supportedTypes;
        m_proofsSections.push_back(std::move(section));
    }
    emitOutput(VerificationRequirementsOutput::reloadData);
}

void VerificationRequirementsViewModelImpl::toggleSection(int index)
{
    if (index < 0 || size_t(index) >= m_proofsSections.size())
        return;
    // Read before the loop clears the flags, or a tap on the open section would open it again.
    // With section 0 open, toggling 0 leaves none open, while toggling 2 closes 0 and opens 2.
    const bool wasOpen = m_proofsSections[size_t(index)].expanded;
    for (VerificationRequirementsSection &section : m_proofsSections)
        section.expanded = false;
    m_proofsSections[size_t(index)].expanded = !wasOpen;
    emitOutput(VerificationRequirementsOutput::reloadData);
}

void VerificationRequirementsViewModelImpl::proceed()
{
    router->showCurrentService();
}

void VerificationRequirementsViewModelImpl::screenWillAppear()
{
    UserDefaults::standard().set(QStringLiteral("screenName"), QStringLiteral("VerificationRequirements Screen"));
    logRequirementScreen();
}

} // namespace NimbraPro
