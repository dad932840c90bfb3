#include "Autopilot.h"

#include "NimbraPro/core/EntryGlobals.h"
#include "NimbraPro/core/HostLocalization.h"
#include "NimbraPro/core/LanguageModel.h"
#include "NimbraPro/core/NavigationHelpers.h"
#include "NimbraPro/core/PhraseManager.h"
#include "NimbraPro/core/ServicesConfiguration.h"
#include "NimbraPro/platform/AlertController.h"
#include "NimbraPro/platform/ImageView.h"
#include "NimbraPro/platform/NavigationController.h"
#include "NimbraPro/platform/TextField.h"
#include "NimbraPro/platform/ViewController.h"
#include "NimbraPro/platform/ViewLayer.h"
#include "NimbraPro/questionnaire/screen/EDDServiceViewController.h"
#include "NimbraPro/scenes/capture/CameraAccessAlert.h"
#include "NimbraPro/scenes/capture/CameraInstructionViewController.h"
#include "NimbraPro/scenes/capture/ProofCapturingViewController.h"
#include "NimbraPro/scenes/capture/ProofCapturingViewModel.h"
#include "NimbraPro/scenes/contact/PhoneEmailInputViewController.h"
#include "NimbraPro/scenes/contact/VerifyCodeViewController.h"
#include "NimbraPro/scenes/flowstart/DataLoadingScreenViewController.h"
#include "NimbraPro/scenes/flowstart/LanguageTableViewCell.h"
#include "NimbraPro/scenes/flowstart/SelectLanguageScreenViewController.h"
#include "NimbraPro/scenes/flowstart/UserConsentTakingViewController.h"
#include "NimbraPro/scenes/flowstart/VerificationRequirementsViewController.h"
#include "NimbraPro/scenes/ocr/OCRDataInputViewController.h"
#include "NimbraPro/scenes/outcome/ResultViewController.h"
#include "NimbraPro/scenes/outcome/UserFeedBackViewController.h"
#include "NimbraPro/scenes/review/ProofPreviewViewController.h"
#include "NimbraPro/scenes/review/UploadProofViewController.h"

#include "NimbraPro/scenes/selection/ProofSubmitOptionsViewController.h"
#include "NimbraPro/scenes/selection/SelectCountryViewController.h"
#include "NimbraPro/scenes/selection/SupportedDocumentsListViewController.h"
#include "NimbraPro/uikit/LoadingButton.h"
#include "NimbraPro/uikit/NimbraExtendedUIButton.h"
#include "NimbraPro/uikit/SelectCountryTableViewCell.h"
#include <QLabel>
#include <algorithm>

#include "DemoService.h"
#include "LookCheck.h"
#include "PersonInput.h"
#include "QuestionnaireAnswering.h"
#include "simulator/OCRScenarios.h"
#include "simulator/QuestionnaireFixtures.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QDir>
#include <QEvent>
#include <QFile>
#include <QFileDialog>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTextStream>
#include <algorithm>

using namespace NimbraPro;

namespace Demo {

namespace {

// Ticks a new screen is left alone before its picture, so it has drawn itself; the camera
// gets longer, so the picture shows its frame and overlay.
constexpr int SettleTicks = 3;
constexpr int CameraSettleTicks = 1;
// A preview shows its proof only once it has been drawn (a PDF's first page takes a moment).
constexpr int PreviewSettleTicks = 10;

// Ticks a picture waits at most for a fade to end.
constexpr int MaxFadeWaitTicks = 60;
// Ticks a picture waits at most for a screen still laying itself out (a busy machine's late
// turns leave a field outside its place for a while).
constexpr int MaxLayoutWaitTicks = 40;
// Ticks a capture screen waits at most for its instruction sheet.
constexpr int MaxInstructionWaitTicks = 200;
// Ticks a document's preview waits at most for the pages the PDF helper draws.
constexpr int MaxDocumentWaitTicks = 200;
// Ticks a picture waits at most for the pictures a screen downloads (a question's description
// picture), which come late on a busy machine.
constexpr int MaxDownloadWaitTicks = 200;

// Whether a picture the screen shows is still being downloaded: its place is shown, empty.
bool downloading(QWidget *screen)
{
    const QList<QLabel *> pictures = screen->findChildren<QLabel *>(QStringLiteral("descriptionImage"));
    return std::any_of(pictures.cbegin(), pictures.cend(),
        [](const QLabel *picture) { return picture->isVisible() && picture->pixmap().isNull(); });
}

// Whether something shown is part way through fading in or out, its opacity moved since the
// last look (a fade that has only just left 0 or 1), or it has just been shown less than opaque.
// `last` keeps the opacities seen.
bool midFade(QWidget *window, QHash<const QWidget *, double> &last)
{
    bool fading = false;
    QHash<const QWidget *, double> seen;
    for (QWidget *widget : window->findChildren<QWidget *>()) {
        const ViewLayer *layer = ViewLayer::existing(widget);
        if (!layer || !widget->isVisibleTo(window))
            continue;
        const double opacity = layer->opacity();
        seen.insert(widget, opacity);
        // A fade just begun can stand still between two looks on a busy machine: any opacity
        // between none and opaque is a fade, however faint.
        if (opacity > 0.0005 && opacity < 0.98)
            fading = true;
        const auto before = last.constFind(widget);
        if (before != last.constEnd() ? qAbs(*before - opacity) > 0.001 : opacity < 0.98)
            fading = true; // moving, or just shown not fully opaque (a fade about to begin)
    }
    last = std::move(seen);
    return fading;
}

// The camera screen an instruction sheet lies over; none for no sheet.
ProofCapturingViewController *cameraUnder(CameraInstructionViewController *sheet)
{
    ViewController *below = sheet ? sheet->presentingViewController() : nullptr;
    if (auto *navigation = qobject_cast<NavigationController *>(below))
        below = navigation->topViewController();
    return qobject_cast<ProofCapturingViewController *>(below);
}

QString currentServiceName()
{
    const ServiceModelPtr &service = ServicesConfiguration::shared().currentService;
    if (!service)
        return QString();
    return service->key == QLatin1String("email_verify") ? QStringLiteral("email") : service->key;
}

QString withService(const char *step)
{
    const QString service = currentServiceName();
    return service.isEmpty() ? QLatin1String(step) : QLatin1String(step) + QLatin1Char('-') + service;
}

// The title the simulator's questionnaire gives the page with this key in English; empty for
// a page it does not have.
QString englishQuestionnairePageTitle(const QString &key)
{
    static const QHash<QString, QString> titles = [] {
        QHash<QString, QString> byKey;
        const QJsonObject reply = QJsonDocument::fromJson(Sim::QuestionnaireFixtures::realisticReply()).object();
        for (const QJsonValue &questionnaire : reply.value("data").toObject().value("data").toArray()) {
            for (const QJsonValue &page : questionnaire.toObject().value("pages").toArray())
                byKey.insert(page.toObject().value("page_unique_key").toString(),
                    page.toObject().value("page_title").toString());
        }
        return byKey;
    }();
    return titles.value(key);
}

// What a screen may show in Latin letters in any language: the person's e-mail address and
// phone number, what the document gave, the verification's id, the language's code and the
// service's own phrases.
QStringList dataTexts()
{
    QStringList texts { QLatin1String(DemoService::Email), QLatin1String(DemoService::Phone), encryptedId };
    const std::function<void(const QJsonValue &)> collect = [&texts, &collect](const QJsonValue &value) {
        if (value.isString())
            texts << value.toString();
        for (const QJsonValue &inner : value.toObject())
            collect(inner);
    };
    collect(Sim::OCRScenarios::documentInputs());
    if (selectedLanguage)
        texts << selectedLanguage->isoCode;
    for (const PhraseModel &phrase : PhraseManager::shared().phrasesArray)
        texts << phraseText(phrase.phraseId);
    return texts;
}

} // namespace

Autopilot::Autopilot(const QString &outputDir, QObject *parent)
    : QObject(parent)
    , m_outputDir(outputDir)
{
    m_timer.setInterval(50);
    connect(&m_timer, &QTimer::timeout, this, &Autopilot::tick);
}

void Autopilot::start()
{
    // A screen that shows holds the service at once, before it could move on unseen.
    QCoreApplication::instance()->installEventFilter(this);
    m_timer.start();
}

void Autopilot::stop()
{
    m_timer.stop();
    QCoreApplication::instance()->removeEventFilter(this);
    hold(false);
}

bool Autopilot::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::Show && qobject_cast<ViewController *>(watched))
        hold(true);
    return QObject::eventFilter(watched, event);
}

void Autopilot::hold(bool held)
{
    if (held == m_held || !m_holdHandler)
        return;
    m_held = held;
    m_holdHandler(held);
}

void Autopilot::holdUntilPictured(ViewController *top)
{
    // Until the screen on top is pictured the service holds what would move it on; the
    // camera's verdicts also while its sheet covers it, so that it is pictured at work.
    ProofCapturingViewController *camera = cameraUnder(qobject_cast<CameraInstructionViewController *>(top));
    hold(!m_saved || (camera && !isPictured(camera)));
}

bool Autopilot::isPictured(ViewController *screen) const
{
    const QString step = stepName(screen);
    return std::any_of(m_pictured.cbegin(), m_pictured.cend(),
        [screen, &step](const auto &entry) { return entry.first == screen && entry.second == step; });
}

bool Autopilot::captureReady(ProofCapturingViewController *capture) const
{
    const bool backSide = capture->viewModel() && capture->viewModel()->backProofStart;
    // The front side's sheet comes over the camera first; the back side has none. A camera
    // that gave up, or a sheet that never came, is pictured all the same.
    return backSide || m_captureInstructed || capture->autoCaptureStopped || m_settledTicks >= MaxInstructionWaitTicks;
}

bool Autopilot::previewReady(ProofPreviewViewController *preview) const
{
    // A document's pages come from the helper a moment later; one it refused is pictured so.
    const PdfView *document = preview->pdfView();
    return !document || document->failure() || (!document->isOpening() && !document->isDrawing())
        || m_settledTicks >= MaxDocumentWaitTicks;
}

void Autopilot::saveScreen(QWidget *widget, const QString &name, QWidget *screen)
{
    if (!m_savingPictures)
        return;
    const QString file = QStringLiteral("%1-%2.png").arg(m_steps.size() + 1, 2, 10, QChar('0')).arg(name);
    widget->grab().save(QDir(m_outputDir).filePath(file));
    // Only the screen on top: what it covers is not seen, and the host's window is not the kit's.
    if (screen)
        for (const QString &problem : Demo::lookProblems(widget, screen))
            m_lookProblems << name + QStringLiteral(": ") + problem;
    if (screen && m_checkingEnglishTexts)
        for (const QString &text : Demo::englishTexts(widget, screen, dataTexts()))
            m_englishTexts << name + QStringLiteral(": ") + text;
    m_steps.append({ file, name });
    writeIndex();
}

QStringList Autopilot::screens() const
{
    QStringList paths;
    for (const Step &step : m_steps)
        paths << QDir(m_outputDir).filePath(step.picture);
    return paths;
}

QStringList Autopilot::met() const
{
    QStringList steps;
    for (const auto &[screen, step] : m_pictured)
        steps << step;
    return steps;
}

// A page that shows the pictures in the order the screens came, with their step names;
// rewritten after every picture so a run that stalls still leaves a readable index.
void Autopilot::writeIndex() const
{
    QFile file(QDir(m_outputDir).filePath(QStringLiteral("index.html")));
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Text))
        return;
    QTextStream html(&file);
    html << "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>NimbraPro demo</title>\n"
         << "<style>body{font-family:sans-serif;margin:2em}figure{display:inline-block;margin:1em;"
            "vertical-align:top}img{width:260px;border:1px solid #ccc}</style></head><body>\n"
         << "<h1>NimbraPro demo: the screens in order</h1>\n";
    int index = 0;
    for (const Step &step : m_steps) {
        html << "<figure><img src=\"" << step.picture.toHtmlEscaped() << "\" alt=\"" << step.name.toHtmlEscaped()
             << "\"><figcaption>" << ++index << ". " << step.name.toHtmlEscaped() << "</figcaption></figure>\n";
    }
    html << "</body></html>\n";
}

QString Autopilot::stepName(ViewController *screen)
{
    if (auto *alert = qobject_cast<AlertController *>(screen)) {
        if (alert->objectName() == QLatin1String("sourceOptionsSheet"))
            return QStringLiteral("upload-source");
        return QStringLiteral("alert-") + alert->title().simplified().replace(' ', '-').toLower();
    }
    if (auto *capture = qobject_cast<ProofCapturingViewController *>(screen)) {
        const bool back = capture->viewModel() && capture->viewModel()->backProofStart;
        return withService("capture") + (back ? QStringLiteral("-back") : QString());
    }
    if (auto *result = qobject_cast<ResultViewController *>(screen))
        return result->showResultView() && result->showResultView()->isVisible() ? QStringLiteral("result")
                                                                                 : withService("sending");
    if (auto *contact = qobject_cast<PhoneEmailInputViewController *>(screen))
        return contact->viewModel().isPhone() ? QStringLiteral("phone") : QStringLiteral("email");
    if (auto *questionnaire = qobject_cast<EDDServiceViewController *>(screen)) {
        // One step a page, named after its English title in every language: "questionnaire-about-you", ...
        const std::optional<QuestionnairePageModel> &current = questionnaire->viewModel().currentQuestionnairePage();
        QString title = current ? englishQuestionnairePageTitle(current->pageUniqueKey.value_or(QString())) : QString();
        if (title.isEmpty())
            title = questionnaire->pageTitleLabel->text();
        const QString page = title.simplified().toLower().replace(' ', '-');
        return page.isEmpty() ? QStringLiteral("questionnaire") : QStringLiteral("questionnaire-") + page;
    }
    const QString name = QString::fromLatin1(screen->metaObject()->className()).section(QLatin1String("::"), -1);
    static const QList<std::pair<const char *, const char *>> steps {
        { "DataLoadingScreenViewController", "loading" },
        { "UserConsentTakingViewController", "consent" },
        { "SelectLanguageScreenViewController", "language" },
        { "VerificationRequirementsViewController", "requirements" },
        { "SupportedDocumentsListViewController", "document-type" },
        { "SelectCountryViewController", "country" },
        { "UserFeedBackViewController", "feedback" },
    };
    for (const auto &[className, step] : steps) {
        if (name == QLatin1String(className))
            return QLatin1String(step);
    }
    static const QList<std::pair<const char *, const char *>> serviceSteps {
        { "ProofSubmitOptionsViewController", "proof-options" },
        { "CameraInstructionViewController", "instructions" },
        { "ProofPreviewViewController", "preview" },
        { "UploadProofViewController", "upload" },
        { "OCRDataInputViewController", "data-check" },
        { "VerifyCodeViewController", "code" },
    };
    for (const auto &[className, step] : serviceSteps) {
        if (name == QLatin1String(className))
            return withService(step);
    }
    return name;
}

void Autopilot::tick()
{
    ViewController *window = ViewController::kitWindowRootViewController();
    ViewController *top = window ? topMostViewController(window) : nullptr;
    if (!top || top == window) {
        hold(false);
        return;
    }
    const bool camera = qobject_cast<ProofCapturingViewController *>(top) != nullptr
        || qobject_cast<CameraInstructionViewController *>(top) != nullptr;
    if (camera != m_cameraShown) {
        m_cameraShown = camera;
        if (m_cameraHandler)
            m_cameraHandler(camera);
    }
    auto *capture = qobject_cast<ProofCapturingViewController *>(top);
    auto *sheet = qobject_cast<CameraInstructionViewController *>(top);
    // The sheet may come before the camera screen under it was ever on top here.
    ProofCapturingViewController *cameraScreen = capture ? capture : cameraUnder(sheet);
    if (cameraScreen && cameraScreen != m_capture) {
        m_capture = cameraScreen;
        m_captureInstructed = false;
    }
    if (sheet)
        m_captureInstructed = true;
    const QString step = stepName(top);
    if (top != m_current || step != m_currentStep) {
        m_current = top;
        m_currentStep = step;
        m_settledTicks = 0;
        // The kit's loading before the first step is not one: the host's picture stands for it.
        m_saved = qobject_cast<DataLoadingScreenViewController *>(top) != nullptr;
        m_done = false;
        m_visited << step;
    }
    holdUntilPictured(top);
    if (m_done || top->appearanceState() != ViewController::AppearanceState::Appeared)
        return;
    if (m_settledTicks == 0 && top->isRightToLeft())
        m_rightToLeft << step;
    const int settle = capture                            ? CameraSettleTicks
        : qobject_cast<ProofPreviewViewController *>(top) ? PreviewSettleTicks
                                                          : SettleTicks;
    if (++m_settledTicks < settle)
        return;
    if (!m_saved && capture && !captureReady(capture))
        return;
    if (auto *preview = qobject_cast<ProofPreviewViewController *>(top); !m_saved && preview && !previewReady(preview))
        return;
    // A picture halfway through a fade shows neither screen: wait for it to end (a while at
    // most, so a screen that keeps fading is still pictured).
    if (!m_saved && midFade(window, m_opacities) && m_settledTicks < settle + MaxFadeWaitTicks)
        return;
    if (!m_saved && downloading(top) && m_settledTicks < settle + MaxDownloadWaitTicks)
        return;
    // A part cut off may still be moving into its place: pictured with it only once it stays.
    if (!m_saved && m_savingPictures && m_settledTicks < settle + MaxLayoutWaitTicks
        && !Demo::lookProblems(window, top).isEmpty())
        return;
    if (!m_saved) {
        m_saved = true;
        // One picture per screen and step; a step met again on another screen (the back
        // side's preview) gets a number.
        if (!isPictured(top)) {
            m_pictured.append({ QPointer<ViewController>(top), step });
            const int times = ++m_savedSteps[step];
            saveScreen(window, times > 1 ? QStringLiteral("%1-%2").arg(step).arg(times) : step, top);
            if (m_screenHandler)
                m_screenHandler(step, window, top);
        }
        holdUntilPictured(top);
    }
    m_done = act(top);
    if (m_done && qEnvironmentVariableIsSet("NIMBRA_DEMO_TRACE"))
        qInfo("autopilot: %s done", qPrintable(step));
}

bool Autopilot::act(ViewController *screen)
{
    if (auto *capture = qobject_cast<ProofCapturingViewController *>(screen)) {
        // The camera captures by itself; when it gives up, the user takes the picture.
        return capture->autoCaptureStopped && press(capture->captureButton);
    }
    if (qobject_cast<CameraInstructionViewController *>(screen)
        || qobject_cast<DataLoadingScreenViewController *>(screen))
        return true; // the instruction sheet closes by itself, the loading moves on
    if (auto *consent = qobject_cast<UserConsentTakingViewController *>(screen)) {
        if (!m_languageToPick.isEmpty() && !m_languagePicked) {
            m_languagePicked = press(consent->languageChangeView);
            return m_languagePicked;
        }
        if (!consent->isCheckBoxTicked()) {
            press(consent->privacyPolicyClickButton);
            return false;
        }
        return tap(consent, "continueBtn");
    }
    if (qobject_cast<SelectLanguageScreenViewController *>(screen))
        return pickLanguage(screen);
    if (auto *requirements = qobject_cast<VerificationRequirementsViewController *>(screen)) {
        return press(requirements->proceedBtn);
    }
    if (auto *documents = qobject_cast<SupportedDocumentsListViewController *>(screen)) {
        // The country first when the request left it open, then the first document type.
        if (!m_countryChosen && documents->countryDownArrow && documents->countryDownArrow->isVisible()) {
            m_countryChosen = press(documents->selectCountryButton);
            return m_countryChosen;
        }
        return tap(documents, "buttonSupportedType");
    }
    if (qobject_cast<SelectCountryViewController *>(screen)) {
        auto *row = screen->findChild<SelectCountryTableViewCell *>();
        return row && press(row->countrySelectButton);
    }
    if (auto *options = qobject_cast<ProofSubmitOptionsViewController *>(screen))
        return press(options->cameraView);
    if (auto *preview = qobject_cast<ProofPreviewViewController *>(screen)) {
        return press(preview->continueButton());
    }
    if (auto *result = qobject_cast<ResultViewController *>(screen)) {
        // Between services the result scene sends the proofs and moves on by itself.
        if (!result->showResultView() || !result->showResultView()->isVisible())
            return true;
        return press(result->proceedButton());
    }
    if (qobject_cast<UserFeedBackViewController *>(screen))
        return tap(screen, "crossButton");
    if (qobject_cast<UploadProofViewController *>(screen))
        return actOnUpload(screen);
    if (qobject_cast<OCRDataInputViewController *>(screen))
        return actOnOCR(screen);
    if (qobject_cast<PhoneEmailInputViewController *>(screen))
        return actOnContactInput(screen);
    if (qobject_cast<VerifyCodeViewController *>(screen))
        return actOnCode(screen);
    if (qobject_cast<AlertController *>(screen))
        return actOnAlert(screen);
    if (auto *questionnaire = qobject_cast<EDDServiceViewController *>(screen)) {
        // A page once it shows; Next (Submit on the last page) follows the answers.
        if (questionnaire->pageTitleLabel->text().isEmpty() || !pressable(questionnaire->nextButton))
            return false;
        answerQuestionnairePage(questionnaire, realisticQuestionnaireAnswers());
        return true;
    }
    // A screen the autopilot cannot fill in: the step header's back asks whether to cancel,
    // which the alert branch confirms.
    return tap(screen, "backButton") || tap(screen, "cancelButton");
}

bool Autopilot::pickLanguage(ViewController *screen)
{
    QString name;
    for (const LanguageModelPtr &language : supportedLanguages) {
        if (language && language->isoCode.compare(m_languageToPick, Qt::CaseInsensitive) == 0)
            name = language->name;
    }
    for (auto *row : screen->findChildren<LanguageTableViewCell *>()) {
        if (!name.isEmpty() && row->languageSelectButton && row->languageSelectButton->text() == name)
            return press(row->languageSelectButton);
    }
    // Not offered: the sheet closes and the walk goes on in the language it has.
    return press(screen->findChild<QWidget *>(QStringLiteral("crossImage")));
}

bool Autopilot::actOnUpload(ViewController *screen)
{
    // Not again once a file went to it: the screen checks it (its busy overlay covers the
    // choice meanwhile) and then moves on to the preview by itself.
    if (m_uploadChosen == screen)
        return false;
    if (!press(static_cast<UploadProofViewController *>(screen)->uploadButton()))
        return false;
    m_uploadChosen = screen;
    return true;
}

bool Autopilot::actOnOCR(ViewController *screen)
{
    // The fields hold what the service read; the user checks them and goes on.
    return press(static_cast<OCRDataInputViewController *>(screen)->nextBtn);
}

bool Autopilot::actOnContactInput(ViewController *screen)
{
    auto *input = static_cast<PhoneEmailInputViewController *>(screen);
    TextField *field = input->inputField();
    if (!field)
        return false;
    if (field->text().isEmpty()) {
        field->replaceAsUser(
            { 0, 0 }, QLatin1String(input->viewModel().isPhone() ? DemoService::Phone : DemoService::Email));
        return false;
    }
    return press(input->continueButton());
}

bool Autopilot::actOnCode(ViewController *screen)
{
    auto *code = static_cast<VerifyCodeViewController *>(screen);
    const QString digits = QLatin1String(DemoService::Code);
    if (code->codeLength() != digits.size())
        return false;
    for (int k = 1; k <= code->codeLength(); ++k) {
        CodeField *box = code->box(k);
        if (!box)
            return false;
        box->replaceAsUser({ 0, int(box->text().size()) }, digits.mid(k - 1, 1));
    }
    return true;
}

bool Autopilot::actOnAlert(ViewController *screen)
{
    auto *alert = static_cast<AlertController *>(screen);
    // The upload's source: a document from the downloads folder.
    if (alert->objectName() == QLatin1String("sourceOptionsSheet"))
        return press(alert->button(hostLocalizedString(QStringLiteral("Downloads"))));
    // Any other alert may be the upload's refusal of the file: then a person chooses again.
    m_uploadChosen.clear();
    // No camera to film with: the proof comes from a file instead.
    const QString upload
        = phraseText(QLatin1String(CameraAccessAlert::uploadPhrase), fixedText(CameraAccessAlert::uploadText));
    if (alert->actionTitles().contains(upload))
        return press(alert->button(upload));
    if (alert->actionTitles().contains(QStringLiteral("Confirm")))
        return press(alert->button(QStringLiteral("Confirm")));
    // Any other notice: its only answer.
    const QStringList titles = alert->actionTitles();
    return titles.size() == 1 && press(alert->button(titles.first()));
}

bool Autopilot::tap(QWidget *screen, const char *name)
{
    return press(screen->findChild<QAbstractButton *>(QLatin1String(name)));
}

} // namespace Demo
