#include "core/RoutingFixture.h"
#include "questionnaire/QuestionnaireFixture.h"
#include "windowed/WindowedTest.h"

#include "NimbraPro/core/EntryGlobals.h"
#include "NimbraPro/core/FlowState.h"
#include "NimbraPro/core/LanguageModel.h"
#include "NimbraPro/platform/AlertController.h"
#include "NimbraPro/platform/Background.h"
#include "NimbraPro/platform/FilePicker.h"
#include "NimbraPro/platform/PdfHelper.h"
#include "NimbraPro/platform/PrivateFileStore.h"
#include "NimbraPro/platform/ScopedInstall.h"
#include "NimbraPro/questionnaire/engine/EDDAPIDataModel.h"
#include "NimbraPro/questionnaire/screen/AttachmentPicking.h"
#include "NimbraPro/questionnaire/screen/EDDServiceBuilder.h"
#include "NimbraPro/questionnaire/screen/EDDServiceViewController.h"
#include "NimbraPro/questionnaire/screen/EDDServiceViewModelImpl.h"
#include "NimbraPro/scenes/review/ImageZoomBuilder.h"
#include "NimbraPro/scenes/review/ImageZoomViewController.h"
#include "NimbraPro/scenes/review/ProofPreviewBuilder.h"
#include "NimbraPro/scenes/review/ProofPreviewViewController.h"
#include "NimbraPro/scenes/review/UploadProofBuilder.h"
#include "NimbraPro/scenes/review/UploadProofViewController.h"
#include "NimbraPro/uikit/ActivityIndicatorView.h"
#include "NimbraPro/uikit/BusyOverlay.h"
#include "NimbraPro/uikit/LanguageDirection.h"
#include "NimbraPro/uikit/LoadingButton.h"
#include "NimbraPro/uikit/StepperView.h"
#include "support/PdfHelperAnswers.h"
#include "support/PictureBombs.h"
#include "support/X11Session.h"

#include <QApplication>
#include <QFileDialog>
#include <QPushButton>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace NimbraPro;
using namespace NimbraPro::Testing;

namespace {

QByteArray fileQuestionnaire()
{
    return "{'data': {'data': [{'questionnaire_hash': 'q1', 'pages': [{'page_unique_key': 'p1', 'questions': ["
           "{'unique_key': 'f', 'question_hash_id': 'f', 'question_type': 'file', 'question_name': 'Your ID', "
           "'upload_max_file': 3}]}]}]}}";
}

} // namespace

// The spinner over screens whose pictures a worker reads: in either direction it covers the
// whole screen with the indicator in its middle, takes the clicks meant for what it covers,
// and goes when the work is done, leaving the screen usable.
class BusySpinnerTest : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<RoutingFixture> fixture;
    QTemporaryDir m_outside;
    FakeFilePicker m_picker;
    std::optional<ScopedInstall<FilePicker>> m_installPicker;

    bool showWindow() { return showActive(fixture->navigation->window()); }

    SelectedProofModelPtr storedPhoto()
    {
        auto proof = std::make_shared<SelectedProofModel>();
        proof->selectedMode = VerificationModeType::imageOnly;
        proof->selectedUrl = QUrl::fromLocalFile(
            PrivateFileStore::shared().importData(PictureBombs::photoJpeg(QSize(4000, 3000), 80), "jpg").value_or(""));
        return proof;
    }

    QString outsideFile(const QString &name, const QByteArray &bytes)
    {
        QFile file(m_outside.filePath(name));
        if (!file.open(QIODevice::WriteOnly))
            return QString();
        file.write(bytes);
        return file.fileName();
    }

    QString outsidePhoto()
    {
        QFile file(m_outside.filePath("photo.jpg"));
        if (!file.open(QIODevice::WriteOnly))
            return QString();
        file.write(PictureBombs::photoJpeg(QSize(4000, 3000), 80));
        return file.fileName();
    }

    // A PDF whose first page takes the helper seconds of work: bytes of its own each time.
    QString heavyDocument()
    {
        static int made = 0;
        ++made;
        return outsideFile(QStringLiteral("heavy-%1.pdf").arg(made),
            PictureBombs::hostilePdf(QStringLiteral(NIMBRA_SOURCE_DIR "/tests/platform/fixtures/hostile-pdfs"),
                QStringLiteral("pdf-bomb-nested-forms-depth16-3KB.pdf"))
                + "%" + QByteArray::number(made) + "\n");
    }

    // Held weakly: a screen that goes while a row runs (a failure takes it away) is seen gone.
    struct Opened
    {
        QPointer<ViewController> screen;
        QPointer<BusyOverlay> overlay;
        QPointer<QAbstractButton> underneath; // a button the spinner covers
    };

    // The kit's clock a short step on, with what the workers hand back meanwhile.
    void step() { fixture->advance(0.05); }

    // The questionnaire of one file question, its page's questions in; none when they never came.
    EDDServiceViewController *openQuestionnaire()
    {
        auto service = RoutingFixture::service(ServiceType::EDD);
        service->EDDDataModel = std::make_shared<EDDAPIDataModel>(
            *EDDAPIDataModel::fromJson(singleQuoted(fileQuestionnaire().constData())));
        RoutingFixture::setServices({ service }, 0);
        auto *screen = qobject_cast<EDDServiceViewController *>(
            EDDServiceBuilder::build(fixture->navigation, &fixture->delegate));
        fixture->navigation->pushViewController(screen, false);
        // The page's questions are in once the picker for its attachments is there.
        const bool loaded = stepUntil(
            [&] {
                return screen->findChild<QuestionAttachmentPicker *>() && screen->viewModel().questionsList()
                    && !screen->viewModel().questionsList()->isEmpty();
            },
            [this] { step(); });
        return loaded ? screen : nullptr;
    }

    // Opens `kind` and starts its picture work; the virtual clock keeps the result back.
    Opened open(const QString &kind)
    {
        Opened opened;
        NavigationController *navigation = fixture->navigation;
        if (kind == "preview") {
            RoutingFixture::setServices({ RoutingFixture::service(ServiceType::document) }, 0);
            auto *screen = qobject_cast<ProofPreviewViewController *>(
                ProofPreviewBuilder::build(navigation, storedPhoto(), nullptr, std::nullopt, QString()));
            navigation->pushViewController(screen, false);
            opened = { screen, screen->busyOverlay(), screen->continueButton() };
        } else if (kind == "zoom") {
            RoutingFixture::setServices({ RoutingFixture::service(ServiceType::document) }, 0);
            auto *screen = qobject_cast<ImageZoomViewController *>(
                ImageZoomBuilder::build(navigation, storedPhoto(), std::nullopt, false, std::nullopt));
            navigation->pushViewController(screen, false);
            opened = { screen, screen->busyOverlay(), screen->backButton() };
        } else if (kind.startsWith("upload")) {
            RoutingFixture::setServices({ RoutingFixture::service(ServiceType::document) }, 0);
            auto *screen = qobject_cast<UploadProofViewController *>(UploadProofBuilder::build(navigation));
            navigation->pushViewController(screen, false);
            if (!stepUntil([screen] { return screen->appearanceState() == ViewController::AppearanceState::Appeared; },
                    [this] { step(); }))
                return opened;
            if (kind == "upload document") {
                m_picker.fixtureFiles = { heavyDocument() };
                screen->pickDocument();
            } else {
                m_picker.fixtureFiles = { outsidePhoto() };
                screen->pickFromGallery();
            }
            fixture->clock.runDue();
            opened = { screen, screen->busyOverlay(), screen->uploadButton() };
        } else {
            EDDServiceViewController *screen = openQuestionnaire();
            QuestionAttachmentPicker *picker = screen ? screen->findChild<QuestionAttachmentPicker *>() : nullptr;
            if (!picker)
                return opened;
            picker->uploadSelectedQuestion = screen->viewModel().questionsList()->first();
            picker->uploadIndexPath = IndexPath { 0, 0 };
            picker->questionMaxFiles = 3;
            if (kind == "questionnaire documents") {
                m_picker.fixtureFiles = { heavyDocument(), heavyDocument() };
                picker->openDocumentPicker();
            } else {
                m_picker.fixtureFiles = { outsidePhoto() };
                picker->openGallery();
            }
            fixture->clock.runDue();
            opened = { screen, picker->busyOverlay(), screen->nextButton };
        }
        return opened;
    }

private slots:
    void init()
    {
        fixture = std::make_unique<RoutingFixture>();
        m_installPicker.emplace(&m_picker);
        encryptedId = QStringLiteral("enc-1");
        removeConsentScreenEnabled = true;
        isConsentGiven = true;
    }

    void cleanup()
    {
        PdfHelper::setLimits({});
        PdfHelper::stopAll();
        X11Input::setIdle(nullptr);
        fixture.reset();
        m_installPicker.reset();
        selectedLanguage.reset();
        applyLanguageDirectionAppearance();
        PrivateFileStore::shared().discard();
    }

    void spinnerCoversTheScreenWhileAPictureIsRead_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("direction");
        for (const char *kind : { "preview", "zoom", "upload", "questionnaire" }) {
            for (const char *direction : { "left", "right" })
                QTest::addRow("%s, %s", kind, directionName(direction)) << QString(kind) << QString(direction);
        }
    }

    void spinnerCoversTheScreenWhileAPictureIsRead()
    {
        QFETCH(QString, kind);
        QFETCH(QString, direction);
        useLanguageOfDirection(direction);

        QVERIFY(showWindow());
        const Opened opened = open(kind);
        QVERIFY(opened.screen && opened.overlay && opened.underneath);
        QVERIFY(opened.overlay->isBusy());
        QVERIFY(opened.overlay->isVisible());
        QCOMPARE(opened.overlay->geometry(), opened.screen->rect());
        const QRect spinner(
            opened.overlay->indicator()->mapTo(opened.overlay, QPoint(0, 0)), opened.overlay->indicator()->size());
        QVERIFY(opened.overlay->indicator()->isVisible());
        QVERIFY2(qAbs(spinner.center().x() - opened.screen->width() / 2) <= 2,
            qPrintable(QStringLiteral("spinner at %1 in %2").arg(spinner.center().x()).arg(opened.screen->width())));
        X11Input::picture(opened.screen, QStringLiteral("busy-%1-%2").arg(kind, direction));

        // A person's click on what the spinner covers reaches nothing while the spinner is up.
        // The worker may finish first (on a fast machine, or on a slow one while the click is
        // on its way): then the click is the screen's own and does what its button does, which
        // may close the screen (the zoom's back button does).
        int clicksWhileBusy = 0;
        int clicksAfterwards = 0;
        const QPointer<BusyOverlay> overlay = opened.overlay;
        connect(opened.underneath, &QAbstractButton::clicked, this, [&] {
            if (overlay && overlay->isBusy())
                ++clicksWhileBusy;
            else
                ++clicksAfterwards;
        });
        QVERIFY(opened.underneath->isVisible());
        QVERIFY2(X11Input::click(opened.underneath), qPrintable(X11Input::lastError()));
        QCOMPARE(clicksWhileBusy, 0);

        // The spinner goes once the worker's picture is in, however long that takes here.
        QVERIFY(stepUntil([&] { return !overlay || (!overlay->isBusy() && overlay->isHidden()); }, [this] { step(); }));
        if (clicksAfterwards > 0 && !opened.screen)
            return; // the click came after the spinner, and the button it reached closed the screen
        QVERIFY2(overlay && opened.screen, "the screen went with its spinner");
        X11Input::picture(opened.screen, QStringLiteral("busy-%1-%2-done").arg(kind, direction));
    }

    // Judging a document may take seconds: its spinner offers Cancel, which a person clicks to
    // leave the wait, in either direction; the helpers end and the screen is usable again.
    void documentWaitLeftByCancel_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("direction");
        for (const char *kind : { "upload document", "questionnaire documents" }) {
            for (const char *direction : { "left", "right" })
                QTest::addRow("%s, %s", kind, directionName(direction)) << QString(kind) << QString(direction);
        }
    }

    void documentWaitLeftByCancel()
    {
        QFETCH(QString, kind);
        QFETCH(QString, direction);
        useLanguageOfDirection(direction);
        PdfHelper::Limits patient;
        patient.answerMilliseconds = 60000;
        PdfHelper::setLimits(patient);

        QVERIFY(showWindow());
        const Opened opened = open(kind);
        QVERIFY(opened.screen && opened.overlay);
        QVERIFY(opened.overlay->isBusy());
        QPushButton *cancel = opened.overlay->cancelButton();
        QVERIFY(cancel->isVisible());
        const QRect spinner(
            opened.overlay->indicator()->mapTo(opened.overlay, QPoint(0, 0)), opened.overlay->indicator()->size());
        const QRect button(cancel->mapTo(opened.overlay, QPoint(0, 0)), cancel->size());
        QVERIFY(button.top() > spinner.bottom());
        QVERIFY(qAbs(button.center().x() - opened.overlay->width() / 2) <= 2);
        X11Input::picture(opened.screen, QStringLiteral("busy-cancel-%1-%2").arg(kind, direction));
        QVERIFY(QTest::qWaitFor([] { return PdfHelper::runningCount() >= 1; }, 10000));

        QVERIFY2(X11Input::click(cancel), qPrintable(X11Input::lastError()));
        const QPointer<BusyOverlay> overlay = opened.overlay;
        QVERIFY(stepUntil([&] { return !overlay || !overlay->isBusy(); }, [this] { step(); }));
        QVERIFY(QTest::qWaitFor([] { return PdfHelper::runningCount() == 0; }, 5000));
        QVERIFY(opened.screen);
        QCOMPARE(fixture->navigation->topViewController(), opened.screen.data());
        PdfHelper::setLimits({});
    }

    // While the submission waits on its documents (a helper that never answers), the header's
    // back button takes a person's click through the loader's cover, in either direction: the
    // cancel question comes.
    void submissionWaitLeftByTheBackButton_data()
    {
        QTest::addColumn<QString>("direction");
        for (const char *direction : { "left", "right" })
            QTest::addRow("%s", directionName(direction)) << QString(direction);
    }

    void submissionWaitLeftByTheBackButton()
    {
        QFETCH(QString, direction);
        useLanguageOfDirection(direction);
        applyLanguageDirectionAppearance();
        QTemporaryDir folder;
        const QString hanging = HelperAnswers::hangingHelper(folder);
        QVERIFY(!hanging.isEmpty());
        PdfHelper::Limits patient;
        patient.answerMilliseconds = 600000;
        PdfHelper::setLimits(patient);
        PdfHelper::setProgram(hanging);
        const auto restore = qScopeGuard([] { PdfHelper::setProgram({}); });

        QVERIFY(showWindow());
        const QPointer<EDDServiceViewController> screen = openQuestionnaire();
        QVERIFY(screen);
        const std::optional<QString> stored = PrivateFileStore::shared().importData(PictureBombs::smallPdf(), "pdf");
        QVERIFY(stored);
        QuestionModel files = screen->viewModel().questionsList()->first();
        files.answer = Answer::stringArray({ QUrl::fromLocalFile(*stored).toString() });
        screen->viewModel().updateAnswer(files, true, false);
        QVERIFY2(X11Input::click(screen->nextButton), qPrintable(X11Input::lastError()));
        // Real events only: moving the kit's clock waits for its workers, one of which waits on the
        // helper.
        const auto tick = [] { QTest::qWait(20); };
        // Its re-write's helper (and the thumbnail's, which the answer's cell asks for) hang.
        QVERIFY(stepUntil([&] { return PdfHelper::runningCount() >= 1; }, tick, 10000));
        QVERIFY(screen->viewModel().isSubmitting());
        QCOMPARE(screen->blockingViewCount(), 1);
        QCOMPARE(screen->isRightToLeft(), direction == QLatin1String("right"));
        X11Input::picture(screen, QStringLiteral("busy-submission-%1").arg(direction));

        const StepperView *stepper = screen->findChild<StepperView *>();
        QVERIFY(stepper && stepper->backButton && stepper->backButton->isVisible());
        QVERIFY2(X11Input::click(stepper->backButton), qPrintable(X11Input::lastError()));
        AlertController *question = nullptr;
        QVERIFY(stepUntil([&] { return (question = AlertController::topmost()) != nullptr; }, tick, 10000));
        QCOMPARE(question->isRightToLeft(), direction == QLatin1String("right"));
        X11Input::picture(question, QStringLiteral("busy-submission-question-%1").arg(direction));

        QVERIFY(question->button(question->actions().last().title())->isVisible());

        // The question answered by the kit's clock (confirming it ends the wait within a second:
        // the questionnaire screen's test), which waits for the workers: the helpers go first.
        PdfHelper::stopAll();
        QVERIFY(stepUntil(
            [] {
                AlertController *shown = AlertController::topmost();
                if (shown)
                    shown->triggerAction(shown->actions().first().title());
                return !shown;
            },
            [this] { step(); }));
    }
};

NIMBRA_WINDOWED_TEST_MAIN(BusySpinnerTest)
#include "tst_busyspinner.moc"
