#pragma once

#include "VerificationRequirementsRouter.h"
#include "VerificationRequirementsViewModel.h"

#include "NimbraPro/core/SupportedTypesModel.h"

#include <QString>
#include <memory>
#include <optional>
#include <vector>

namespace NimbraPro {

// One service of the overview: its title, a line about it, the document types it accepts
// (none for services without documents) and whether those are shown.
struct VerificationRequirementsSection
{
    std::optional<QString> service;
    std::optional<QString> subTitle;
    std::vector<SupportedTypesModel> verificationTypes;
    bool expanded = false;
};

enum class VerificationRequirementsOutput {
    reloadData,
};

// The requirements overview's logic: one section per service of the verification, in the
// services' order (completed ones too), at most one open at a time, and the way on to the
// current service's scene. Sections are told apart by position, never by title: two services
// may share a title (both title phrases missing, for instance).
class VerificationRequirementsViewModelImpl :
    public SceneViewModel<VerificationRequirementsOutput>,
    public VerificationRequirementsViewModel
{
public:
    explicit VerificationRequirementsViewModelImpl(std::unique_ptr<VerificationRequirementsRouter> router);

    const std::unique_ptr<VerificationRequirementsRouter> router;

    const std::vector<VerificationRequirementsSection> &proofsSections() const { return m_proofsSections; }
    // Index of the open section, if any.
    std::optional<int> expandedSection() const;

    void loadSections() override;
    void toggleSection(int index) override;
    void proceed() override;
    void screenWillAppear() override;

private:
    std::vector<VerificationRequirementsSection> m_proofsSections;
};

// The phrase id of the line under a service's title, by service key.
QString sectionSubtitlePhraseId(const QString &key);
// The text of that phrase; empty when the phrase store has none.
QString sectionSubtitle(const QString &key);
// Sends the overview's request-log record ("KQMOB80", "Requirement Screen").
void logRequirementScreen();

} // namespace NimbraPro
