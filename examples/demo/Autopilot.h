#pragma once

#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <functional>
#include <utility>

class QWidget;

namespace NimbraPro {
class ProofCapturingViewController;
class ProofPreviewViewController;
class ViewController;
} // namespace NimbraPro

namespace Demo {

// Plays the user of the kit: it looks at the kit's window a few times a second, and on every
// screen it meets it saves a picture into the output folder (with an index page that lists
// them in order with their step names) and taps, ticks, types or picks what a user would to
// go on. The camera captures by itself. A screen it cannot fill in is cancelled.
//
// A screen that moves on by itself (loading, sending, the camera) could go before its
// picture: from the moment a screen shows until it is pictured the autopilot asks the service
// to hold its answers (the hold handler), so every walk pictures the same screens. A capture
// screen is pictured once its instruction sheet has come and gone, the camera at work.
class Autopilot : public QObject
{
public:
    struct Step
    {
        QString picture; // file name in the output folder
        QString name;
    };

    explicit Autopilot(const QString &outputDir, QObject *parent = nullptr);

    void start();
    void stop();
    // Whether pictures are saved (the benchmark walks without).
    void setSavingPictures(bool saving) { m_savingPictures = saving; }

    // Told when the camera screen comes on top and when it goes (the demo slows its clock
    // there, so the picture shows the camera at work and a busy machine keeps up).
    void setCameraHandler(std::function<void(bool shown)> handler) { m_cameraHandler = std::move(handler); }
    // Told when a screen starts waiting for its picture (true) and when it has it (false).
    void setHoldHandler(std::function<void(bool held)> handler) { m_holdHandler = std::move(handler); }
    // Told of each screen the walk passes, once it has settled (when its picture is taken):
    // its step, the kit's window and the screen on top in it.
    void setScreenHandler(std::function<void(const QString &step, QWidget *window, QWidget *screen)> handler)
    {
        m_screenHandler = std::move(handler);
    }

    // With `screen` (the kit's screen on top), that screen is looked over for unfinished parts.
    void saveScreen(QWidget *widget, const QString &name, QWidget *screen = nullptr);
    QStringList screens() const;
    QList<Step> steps() const { return m_steps; }
    // The step names in order, each once per visit, pictures saved or not.
    QStringList visited() const { return m_visited; }
    // The screens the walk met, one entry per screen and step in the order they settled,
    // pictures saved or not: a screen met again after another one covered it counts once.
    QStringList met() const;
    // The visited steps whose screen was laid out right to left, in order.
    QStringList rightToLeft() const { return m_rightToLeft; }
    // What looked unfinished on the screens pictured, each line led by its step.
    QStringList lookProblems() const { return m_lookProblems; }
    // In a language written without Latin letters, the screens pictured are also looked over
    // for texts left in English (LookCheck.h); what was found, each line led by its step.
    void setCheckingEnglishTexts(bool checking) { m_checkingEnglishTexts = checking; }
    QStringList englishTexts() const { return m_englishTexts; }

    // On the consent screen, the person first switches to the language of this ISO code ("ar")
    // with the screen's language button, as a person would who reads another language.
    void setLanguageToPick(const QString &isoCode) { m_languageToPick = isoCode; }

    // The step a screen stands for ("consent", "capture-document-back", ...).
    static QString stepName(NimbraPro::ViewController *screen);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void writeIndex() const;
    void hold(bool held);
    void holdUntilPictured(NimbraPro::ViewController *top);
    // Whether `screen` has been pictured in the step it shows now.
    bool isPictured(NimbraPro::ViewController *screen) const;
    // Whether a capture screen shows what it is for: the camera at work, after its sheet.
    bool captureReady(NimbraPro::ProofCapturingViewController *capture) const;
    bool previewReady(NimbraPro::ProofPreviewViewController *preview) const;
    void tick();
    // Does the user's part on a screen; false when it has to wait and try again.
    bool act(NimbraPro::ViewController *screen);
    bool pickLanguage(NimbraPro::ViewController *screen);
    bool actOnUpload(NimbraPro::ViewController *screen);
    bool actOnOCR(NimbraPro::ViewController *screen);
    bool actOnContactInput(NimbraPro::ViewController *screen);
    bool actOnCode(NimbraPro::ViewController *screen);
    bool actOnAlert(NimbraPro::ViewController *screen);
    static bool tap(QWidget *screen, const char *name);

    QString m_outputDir;
    bool m_savingPictures = true;
    QList<Step> m_steps;
    QStringList m_visited;
    QStringList m_rightToLeft;
    QStringList m_lookProblems;
    bool m_checkingEnglishTexts = false;
    QStringList m_englishTexts;
    QTimer m_timer;
    std::function<void(bool shown)> m_cameraHandler;
    std::function<void(const QString &step, QWidget *window, QWidget *screen)> m_screenHandler;
    bool m_cameraShown = false;
    std::function<void(bool held)> m_holdHandler;
    bool m_held = false;
    // The capture screen last on top, and whether its instruction sheet has shown since.
    QPointer<NimbraPro::ProofCapturingViewController> m_capture;
    bool m_captureInstructed = false;
    // The screen on top and the step it showed when the autopilot last looked.
    QPointer<NimbraPro::ViewController> m_current;
    QString m_currentStep;
    int m_settledTicks = 0;
    bool m_saved = false;
    bool m_done = false;
    bool m_countryChosen = false;
    // The upload screen whose choice was pressed: once a file is handed to it, a person waits
    // for its preview instead of choosing again.
    QPointer<NimbraPro::ViewController> m_uploadChosen;
    QString m_languageToPick;
    bool m_languagePicked = false;
    // The screens pictured, each with its step. A screen made later at the address of one
    // gone is another screen.
    QList<std::pair<QPointer<NimbraPro::ViewController>, QString>> m_pictured;
    // Opacities of the shown layers at the last look, to see a fade that has just begun.
    QHash<const QWidget *, double> m_opacities;
    QHash<QString, int> m_savedSteps;
};

} // namespace Demo
