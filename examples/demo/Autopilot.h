#pragma once

#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <functional>

class QWidget;

namespace NimbraPro {
class ViewController;
}

namespace Demo {

// Plays the user of the kit: it looks at the kit's window a few times a second, and on every
// screen it meets it saves a picture into the output folder (with an index page that lists
// them in order with their step names) and taps, ticks, types or picks what a user would to
// go on. The camera captures by itself. A screen it cannot fill in is cancelled.
class Autopilot : public QObject
{
public:
    struct Step
    {
        QString picture; // file name in the output folder
        QString name;
    };

    explicit Autopilot(const QString &outputDir, QObject *parent = nullptr);

    void start() { m_timer.start(); }
    void stop() { m_timer.stop(); }
    // Whether pictures are saved (the benchmark walks without).
    void setSavingPictures(bool saving) { m_savingPictures = saving; }

    // Told when the camera screen comes on top and when it goes (the demo slows its clock
    // there, so the picture shows the camera at work and a busy machine keeps up).
    void setCameraHandler(std::function<void(bool shown)> handler) { m_cameraHandler = std::move(handler); }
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
    // The visited steps whose screen was laid out right to left, in order.
    QStringList rightToLeft() const { return m_rightToLeft; }
    // What looked unfinished on the screens pictured, each line led by its step.
    QStringList lookProblems() const { return m_lookProblems; }

    // The step a screen stands for ("consent", "capture-document-back", ...).
    static QString stepName(NimbraPro::ViewController *screen);

private:
    void writeIndex() const;
    void tick();
    // Does the user's part on a screen; false when it has to wait and try again.
    bool act(NimbraPro::ViewController *screen);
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
    QTimer m_timer;
    std::function<void(bool shown)> m_cameraHandler;
    std::function<void(const QString &step, QWidget *window, QWidget *screen)> m_screenHandler;
    bool m_cameraShown = false;
    // The screen on top and the step it showed when the autopilot last looked.
    QPointer<NimbraPro::ViewController> m_current;
    QString m_currentStep;
    int m_settledTicks = 0;
    bool m_saved = false;
    bool m_done = false;
    bool m_countryChosen = false;
    QSet<QString> m_savedKeys;
    // Opacities of the shown layers at the last look, to see a fade that has just begun.
    QHash<const QWidget *, double> m_opacities;
    QHash<QString, int> m_savedSteps;
};

} // namespace Demo
