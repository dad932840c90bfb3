/*
 * Puts a navigation stack on screen and swaps the scene builders for recorders, so that a test can
 * check which scenes the routing asked for, in what order and with which arguments. The builder
 * overrides all end in record(), which notes the call as a BuiltScene and hands the routing a bare
 * screen to push or present. That screen notes how it came into view, and BuiltScene::animated()
 * reads the note back later. The fixture's static helpers prepare services and countries and read
 * the request log; the configuration, the country table and the log are shared by the whole
 * process, not held by the fixture.
 */
#pragma once

#include "entry/EntryFixture.h"

#include "NimbraPro/core/CountryTables.h"
#include "NimbraPro/core/ServicesConfiguration.h"
#include "NimbraPro/platform/ScopedInstall.h"
#include "NimbraPro/scenes/flowstart/LanguageSelectionDelegate.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QLocale>

// A bare screen that remembers whether it first came on screen animated.
class RecordedScene : public NimbraPro::ViewController
{
public:
    // Empty until the first appearance, which keeps "never shown" apart from "shown without
    // animation".
    std::optional<bool> appearedAnimated;

protected:
    void viewWillAppear(bool animated) override
    {
        // Tests whether a value is present, not whether it is true, so a stored false also stays.
        // A screen that is pushed animated and comes back later without animation still reports
        // true.
        if (!appearedAnimated)
            appearedAnimated = animated;
    }
};

// One scene built by the routing: its builder and the arguments it was given.
struct BuiltScene
{
    // Also the object name of the controller, so a screen found on the stack can be matched to its
    // record.
    QString scene;
    // Empty for scenes whose builder takes nothing beyond the navigation controller and the
    // language delegate.
    QVariantMap arguments;
    // This pointer and the delegate are kept as passed, for comparing identities; the record does
    // not own them.
    NimbraPro::NavigationController *navigationController = nullptr;
    NimbraPro::LanguageSelectionDelegate *delegate = nullptr;
    // Becomes null when the screen is destroyed, so a record may outlive its screen.
    QPointer<NimbraPro::ViewController> controller;

    // How the scene was pushed or presented; none while it has not come on screen.
    std::optional<bool> animated() const
    {
        // A cast from null gives null, so a destroyed screen reports none as well, even if it had
        // been shown.
        const auto *recorded = dynamic_cast<const RecordedScene *>(controller.data());
        return recorded ? recorded->appearedAnimated : std::nullopt;
    }
};

// Builders that record every call and return a bare screen named after the scene.
class RecordingBuilders : public NimbraPro::RoutingSceneBuilders
{
public:
    using NavigationController = NimbraPro::NavigationController;
    using LanguageSelectionDelegate = NimbraPro::LanguageSelectionDelegate;
    using ViewController = NimbraPro::ViewController;

    // In call order and never emptied here. A test that cares about later scenes alone has to
    // clear the list or remember its size first.
    QList<BuiltScene> built;

    QStringList scenes() const
    {
        QStringList names;
        for (const BuiltScene &scene : built)
            names << scene.scene;
        return names;
    }

    ViewController *supportedDocumentsList(
        NavigationController *navigation, LanguageSelectionDelegate *delegate) override
    {
        return record("SupportedDocumentsList", {}, navigation, delegate);
    }
    ViewController *selectCountry(NavigationController *navigation, NimbraPro::CountrySelectionDelegate *delegate,
        const std::optional<NimbraPro::CountryModel> &currentCountry, LanguageSelectionDelegate *delegateLanguage,
        bool isForNationality) override
    {
        // Pointers and models are reduced to plain values that compare easily in a map. The
        // country becomes its ISO code, "none" if no country was passed, or "?" if the country
        // carries no code.
        return record("SelectCountry",
            { { "countryDelegate", delegate != nullptr },
                { "currentCountry", currentCountry ? currentCountry->isoCode.value_or("?") : QString("none") },
                { "isForNationality", isForNationality } },
            navigation, delegateLanguage);
    }
    ViewController *proofSubmitOptions(NavigationController *navigation, LanguageSelectionDelegate *delegate) override
    {
        return record("ProofSubmitOptions", {}, navigation, delegate);
    }
    ViewController *proofCapturing(NavigationController *navigation, NimbraPro::VerificationModeType mode,
        LanguageSelectionDelegate *delegate) override
    {
        // Stored as text, so a failed comparison prints a readable mode.
        return record("ProofCapturing", { { "mode", modeName(mode) } }, navigation, delegate);
    }
    ViewController *uploadProof(NavigationController *navigation, LanguageSelectionDelegate *delegate) override
    {
        return record("UploadProof", {}, navigation, delegate);
    }
    ViewController *phoneEmailInput(NavigationController *navigation, LanguageSelectionDelegate *delegate) override
    {
        return record("PhoneEmailInput", {}, navigation, delegate);
    }
    ViewController *verifyCode(
        NavigationController *navigation, const QString &inputData, LanguageSelectionDelegate *delegate) override
    {
        return record("VerifyCode", { { "inputData", inputData } }, navigation, delegate);
    }
    ViewController *kybCountry(NavigationController *navigation, LanguageSelectionDelegate *delegate) override
    {
        return record("KYBCountry", {}, navigation, delegate);
    }
    // This builder receives no language delegate, so the record holds null for it.
    ViewController *ekyc(NavigationController *navigation) override { return record("EKYC", {}, navigation, nullptr); }
    ViewController *ocrDataInput(NavigationController *navigation,
        const std::vector<NimbraPro::OCRFieldModelPtr> &fields, LanguageSelectionDelegate *delegate,
        bool isCreditDebitDoc) override
    {
        // Notes how many fields arrived, not what they hold. The cast to int lets a test compare
        // with a plain number.
        return record("OCRDataInput", { { "fields", int(fields.size()) }, { "isCreditDebitDoc", isCreditDebitDoc } },
            navigation, delegate);
    }
    ViewController *eddService(NavigationController *navigation, LanguageSelectionDelegate *delegate) override
    {
        return record("EDDService", {}, navigation, delegate);
    }
    ViewController *result(NavigationController *navigation, const QString &messageString,
        const NimbraPro::VerificationStatusModelPtr &status, bool isWaitForStatus,
        const std::optional<QVariantMap> &resultDict, LanguageSelectionDelegate *delegate,
        const std::shared_ptr<NimbraPro::PersistentProfileModel> &profile) override
    {
        // The message and the wait flag are kept as passed; for the status, the result dictionary
        // and the profile just their presence counts. A dictionary that is present but empty
        // therefore gives true.
        return record("Result",
            { { "message", messageString }, { "status", status != nullptr }, { "isWaitForStatus", isWaitForStatus },
                { "resultDict", resultDict.has_value() }, { "profile", profile != nullptr } },
            navigation, delegate);
    }

    static QString modeName(NimbraPro::VerificationModeType mode)
    {
        // There is no default label, so a compiler that checks switches can point out a mode added
        // later. A value without a label would come out as "any".
        switch (mode) {
        case NimbraPro::VerificationModeType::videoOnly:
            return "videoOnly";
        case NimbraPro::VerificationModeType::imageOnly:
            return "imageOnly";
        case NimbraPro::VerificationModeType::any:
            break;
        }
        return "any";
    }

private:
    // The common end of the builder overrides: creates the screen, names it, notes the call and
    // returns the screen.
    ViewController *record(const QString &scene, const QVariantMap &arguments, NavigationController *navigation,
        LanguageSelectionDelegate *delegate)
    {
        auto *controller = new RecordedScene;
        controller->setObjectName(scene);
        // Noted before the routing gets the screen back, so the record already exists when the
        // screen appears. Its animated() is none at this point and gains a value later through the
        // pointer.
        built.append({ scene, arguments, navigation, delegate, controller });
        return controller;
    }
};

// Does nothing when called; it gives tests a real delegate whose address can be compared with
// BuiltScene::delegate.
class SilentLanguageDelegate : public NimbraPro::LanguageSelectionDelegate
{
public:
    void languageSelected(const NimbraPro::LanguageModelPtr &) override { }
    void languageScreenClosed() override { }
};

// The kit's navigation stack on screen, with the recording builders installed.
class RoutingFixture : public EntryFixture
{
public:
    // The members are initialised before this body runs, so the recording builders are installed
    // before the navigation controller goes on screen.
    RoutingFixture()
    {
        root = new NimbraPro::ViewController;
        root->setObjectName("root");
        navigation = new NimbraPro::NavigationController(root);
        NimbraPro::ViewController::presentFromHost(nullptr, navigation, false);
        // Fixed so that results which depend on the default locale do not vary with the machine.
        // The setting holds for the whole process, and the destructor sets the C locale.
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedKingdom));
    }
    ~RoutingFixture() { QLocale::setDefault(QLocale::c()); }

    // Without a key the service gets the standard one for its kind; pass a key to tell two
    // services of the same kind apart.
    static NimbraPro::ServiceModelPtr service(NimbraPro::ServiceType kind, const QString &key = QString())
    {
        auto model = std::make_shared<NimbraPro::ServiceModel>();
        model->key = key.isEmpty() ? NimbraPro::serviceKey(kind) : key;
        model->service = kind;
        model->rawDataObject = QVariantMap();
        return model;
    }
    // Replaces the model's types with the first count entries of the list below: 2 gives "id_card"
    // and "passport", 0 leaves none. The count must not exceed 3, as at() requires an index inside
    // the list.
    static void setSupportedTypes(NimbraPro::ServiceModel &model, int count)
    {
        model.supportedTypes.clear();
        const QStringList types { "id_card", "passport", "driving_license" };
        for (int index = 0; index < count; ++index)
            model.supportedTypes.push_back({ types.at(index), true });
    }
    // current is an index into services: 0 makes the first one current, and a negative number
    // means no current service. An index past the end makes at() throw.
    static void setServices(const std::vector<NimbraPro::ServiceModelPtr> &services, int current)
    {
        NimbraPro::ServicesConfiguration &configuration = NimbraPro::ServicesConfiguration::shared();
        configuration.allServices = services;
        configuration.currentService = current >= 0 ? services.at(size_t(current)) : nullptr;
    }
    // Replaces the table of allowed countries. Each name is the code in upper case, so "ae" is
    // listed as "AE".
    static void allowCountries(const QStringList &codes)
    {
        QList<QVariantMap> entries;
        for (const QString &code : codes)
            entries.append({ { "iso", code }, { "nicename", code.toUpper() } });
        NimbraPro::parseAllowedCountries(entries);
    }

    // The routing records sent so far, by log code.
    static QList<QJsonObject> logRecords(const QString &code)
    {
        // Keeps the order of the log. The code is compared as text, so a record whose
        // "status_code" is a number, or that has no "data" object, reads as an empty text and does
        // not match a real code.
        QList<QJsonObject> records;
        for (const QJsonObject &record : NimbraPro::RequestLog::shared().pendingRecords()) {
            if (record["data"].toObject()["status_code"].toString() == code)
                records.append(record);
        }
        return records;
    }

    // Must stay declared before installBuilders: members are destroyed in reverse order, so the
    // installation ends while the builders it points to still exist.
    RecordingBuilders builders;
    NimbraPro::ScopedInstall<NimbraPro::RoutingSceneBuilders> installBuilders { &builders };
    SilentLanguageDelegate delegate;
    NimbraPro::ViewController *root = nullptr;
    NimbraPro::NavigationController *navigation = nullptr;
};
