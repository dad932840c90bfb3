#pragma once

#include "BacksideQuestions.h"
#include "CountrySelectionDelegate.h"
#include "ProofRoute.h"

#include "NimbraPro/core/CountryModel.h"
#include "NimbraPro/platform/Scene.h"
#include "NimbraPro/server/BacksideProofRequireOrNotDelegate.h"
#include "NimbraPro/server/VerificationStatusDelegate.h"
#include "NimbraPro/uikit/VerificationStatusRouting.h"

#include <memory>
#include <optional>

namespace NimbraPro {

// Holds the kit's navigation controller for the supported-documents scene.
class SupportedDocumentsListRouter : public SceneRouter
{
public:
    using SceneRouter::SceneRouter;
    // The proof scene of the current service after a document choice.
    void routeToProof(const ProofRouteChoice &choice) const;
    // The country picker, answering `delegate`, presented animated.
    void showCountryPicker(CountrySelectionDelegate *delegate, const std::optional<CountryModel> &country) const;
};

enum class SupportedDocumentsListOutput {
    updateCountry,
    reloadTableView,
};

// The supported-documents scene's logic: the current service's document types, the
// verification's country (the request's, else the device's), the back-side question per type
// for that country, the choice of a type leading to the proof scene, and the polled status.
class SupportedDocumentsListViewModelImpl :
    public SceneViewModel<SupportedDocumentsListOutput>,
    public CountrySelectionDelegate,
    public BacksideProofRequireOrNotDelegate,
    public VerificationStatusDelegate
{
public:
    explicit SupportedDocumentsListViewModelImpl(std::unique_ptr<SupportedDocumentsListRouter> router);

    const std::unique_ptr<SupportedDocumentsListRouter> router;

    const std::optional<CountryModel> &country() const { return m_country; }
    bool isUserSelectCountry() const { return m_isUserSelectCountry; }
    const BacksideQuestions &questions() const { return m_questions; }

    // Inputs.
    void start();
    void screenWillAppear();
    void openCountryPicker();
    void selectSupportedType(int row);

    // CountrySelectionDelegate: a new country asks every type again.
    void countrySelected(const CountryModel &country) override;
    // BacksideProofRequireOrNotDelegate
    void backsideProofRequired(bool required) override;
    // VerificationStatusDelegate
    void didReceiveVerificationStatus(const VerificationStatusModelPtr &status) override;

private:
    void loadCountry();
    void loadDeviceLocaleCountry();
    void askBackSideQuestions(bool fromStart);

    std::optional<CountryModel> m_country;
    bool m_isUserSelectCountry = false;
    BacksideQuestions m_questions;
    VerificationStatusRouting m_statusRouting;
};

} // namespace NimbraPro
