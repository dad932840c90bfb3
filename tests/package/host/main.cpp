// A host application built against the installed kit alone, for the package tests. It starts
// one verification from its own window, prints every payload its completion gets as one JSON
// line, quits from the completion, and plays the person at the kit's window with Qt's test
// input (what a person sees: the screens and their controls by name).
//
//   nimbra-test-host <reference>                        starts, and waits for the outcome
//   nimbra-test-host <reference> --cancel               closes the kit's window once its first
//                                                       step shows and confirms the question
//   nimbra-test-host <reference> --quit                 quits its application once the kit's first
//                                                       step shows, and returns from main as soon
//                                                       as its loop has quit
//   nimbra-test-host <reference> --email <address> <code>
//                                                       walks an e-mail verification: consent,
//                                                       the address, the code, the result
//   ... --answer-alerts                                 also answers every "OK" alert at once
//   ... --close-at-alert                                instead closes the kit's window (as the
//                                                       window manager's close) over such an alert
//   ... --configs <json>                                passes these configs to the kit
//   ... --close-at-outcome                              once the result shows its outcome, closes
//                                                       the kit's window and confirms instead of
//                                                       proceeding
//   ... --quit-at-outcome                               once the result shows its outcome, the host
//                                                       quits its application
//   nimbra-test-host <reference> --again <reference>    starts from the same window a second
//                                                       time, 2 s after the first completion,
//                                                       with the second reference (and a secret
//                                                       key), closing it once its first step
//                                                       shows; prints both payloads
//   ... --at-once                                       starts the second at once instead
//
// It ends by itself: once its loop has quit, it lets a second's events pass (a second call of
// the completion would print a second line) and exits 0.
#include "NimbraPro/Nimbra.h"

#include <QAbstractButton>
#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <QTextStream>
#include <QTimer>

namespace {

// The kit's window, once it shows.
QWidget *kitWindow()
{
    const QWidgetList windows = QApplication::topLevelWidgets();
    for (QWidget *window : windows) {
        if (window->objectName() == QLatin1String("nimbraKitWindow") && window->isVisible())
            return window;
    }
    return nullptr;
}

// Whether a person sees `widget`: shown, and what lies at its centre in the window is the
// widget itself or a part of it, not a screen or sheet laid over it (a covered screen stays
// "visible" to Qt).
bool uncovered(QWidget *widget)
{
    if (!widget || !widget->isVisible())
        return false;
    QWidget *window = widget->window();
    if (widget == window)
        return true;
    QWidget *atCentre = window->childAt(widget->mapTo(window, widget->rect().center()));
    return atCentre && (atCentre == widget || widget->isAncestorOf(atCentre));
}

// A screen of the kit's window by its name, as the person sees it, and a control in it the
// person can use.
QWidget *screen(const char *name)
{
    QWidget *window = kitWindow();
    if (!window)
        return nullptr;
    const QList<QWidget *> found = window->findChildren<QWidget *>(QLatin1String(name));
    for (QWidget *widget : found) {
        if (uncovered(widget))
            return widget;
    }
    return nullptr;
}

template<typename Control> Control *control(QWidget *in, const char *name)
{
    if (!in)
        return nullptr;
    Control *found = in->findChild<Control *>(QLatin1String(name));
    return found && found->isEnabled() && uncovered(found) ? found : nullptr;
}

QAbstractButton *buttonTitled(QWidget *in, const QString &title)
{
    if (!in)
        return nullptr;
    const QList<QAbstractButton *> buttons = in->findChildren<QAbstractButton *>();
    for (QAbstractButton *button : buttons) {
        if (button->isEnabled() && button->text() == title && uncovered(button))
            return button;
    }
    return nullptr;
}

void tap(QWidget *widget)
{
    QTest::mouseClick(widget, Qt::LeftButton);
}

// The person: one step at a time, each once its screen shows.
class Person : public QObject
{
public:
    enum class Plan { Wait, Cancel, Quit, Email };
    enum class AtOutcome { Proceed, Close, Quit };

    enum class AtAlert { Wait, Answer, Close };

    Person(Plan plan, QString address, QString code, AtAlert atAlert, AtOutcome atOutcome)
        : m_plan(plan)
        , m_address(std::move(address))
        , m_code(std::move(code))
        , m_atAlert(atAlert)
        , m_atOutcome(atOutcome)
    {
        m_timer.setInterval(100);
        connect(&m_timer, &QTimer::timeout, this, [this] { act(); });
        m_timer.start();
    }

    void setPlan(Plan plan)
    {
        m_plan = plan;
        m_step = 0;
    }

private:
    void act()
    {
        if (m_atAlert != AtAlert::Wait) {
            if (QAbstractButton *ok = buttonTitled(kitWindow(), QStringLiteral("OK"))) {
                if (m_atAlert == AtAlert::Answer)
                    tap(ok);
                else
                    kitWindow()->close(); // as the window manager's close
                return;
            }
        }
        switch (m_plan) {
        case Plan::Wait:
            return;
        case Plan::Cancel:
            cancel();
            return;
        case Plan::Quit:
            if (m_step == 0 && screen("UserConsentTakingViewController")) {
                m_step = 1;
                QApplication::quit();
            }
            return;
        case Plan::Email:
            walk();
            return;
        }
    }

    void cancel()
    {
        if (m_step == 0 && screen("UserConsentTakingViewController")) {
            kitWindow()->close(); // as the window manager's close
            m_step = 1;
        } else if (m_step == 1) {
            if (QAbstractButton *confirm = buttonTitled(kitWindow(), QStringLiteral("Confirm"))) {
                tap(confirm);
                m_step = 2;
            }
        }
    }

    void walk()
    {
        // The service may decide before the person is through: its result then covers the
        // steps left, and the person proceeds from it.
        if (m_step >= 2 && m_step < 6) {
            if (QWidget *proceed = control<QAbstractButton>(screen("ResultViewController"), "proceedButton")) {
                atOutcome(proceed);
                return;
            }
        }
        if (m_step == 7) {
            if (QAbstractButton *confirm = buttonTitled(kitWindow(), QStringLiteral("Confirm"))) {
                tap(confirm);
                m_step = 8;
            }
            return;
        }
        switch (m_step) {
        case 0:
            if (QWidget *consent = screen("UserConsentTakingViewController")) {
                if (QWidget *box = control<QWidget>(consent, "privacyPolicyClickButton")) {
                    tap(box);
                    m_step = 1;
                }
            }
            return;
        case 1:
            if (QWidget *next = control<QAbstractButton>(screen("UserConsentTakingViewController"), "continueBtn")) {
                tap(next);
                m_step = 2;
            }
            return;
        case 2:
            if (auto *field = control<QLineEdit>(screen("PhoneEmailInputViewController"), "phoneEmailInputField")) {
                if (screen("UserConsentTakingViewController"))
                    return;
                field->setFocus();
                QTest::keyClicks(field, m_address);
                m_step = 3;
            }
            return;
        case 3:
            if (QWidget *next = control<QAbstractButton>(screen("PhoneEmailInputViewController"), "continueBtn")) {
                tap(next);
                m_step = 4;
            }
            return;
        case 4:
            if (QWidget *code = screen("VerifyCodeViewController")) {
                for (int k = 1; k <= m_code.size(); ++k) {
                    auto *box = control<QLineEdit>(code, qPrintable(QStringLiteral("textField%1").arg(k)));
                    if (!box)
                        return;
                    box->setFocus();
                    QTest::keyClicks(box, m_code.mid(k - 1, 1));
                }
                m_step = 5;
            }
            return;
        case 5:
            if (QWidget *proceed = control<QAbstractButton>(screen("ResultViewController"), "proceedButton")) {
                atOutcome(proceed);
            } else if (QWidget *verify = control<QAbstractButton>(screen("VerifyCodeViewController"), "verifyButton")) {
                tap(verify);
            }
            return;
        default:
            return;
        }
    }

    // The outcome shows: the person proceeds, or leaves it otherwise. What its title reads goes
    // to the log.
    void atOutcome(QWidget *proceed)
    {
        if (auto *title = control<QLabel>(screen("ResultViewController"), "resultTitleLabel"))
            QTextStream(stderr) << "result title: " << title->text() << Qt::endl;
        switch (m_atOutcome) {
        case AtOutcome::Proceed:
            tap(proceed);
            m_step = 6;
            return;
        case AtOutcome::Close:
            kitWindow()->close(); // as the window manager's close; confirmed next
            m_step = 7;
            return;
        case AtOutcome::Quit:
            m_step = 6;
            QApplication::quit();
            return;
        }
    }

    Plan m_plan;
    QString m_address;
    QString m_code;
    AtAlert m_atAlert = AtAlert::Wait;
    AtOutcome m_atOutcome = AtOutcome::Proceed;
    int m_step = 0;
    QTimer m_timer;
};

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication application(argc, argv);
    const QStringList arguments = application.arguments();
    if (arguments.size() < 2) {
        QTextStream(stderr)
            << "usage: nimbra-test-host <reference> [--cancel | --quit | --email <address> <code> "
               "[--answer-alerts | --close-at-alert] [--close-at-outcome | --quit-at-outcome] | --again <reference>] "
               "[--configs <json>]\n";
        return 2;
    }
    const QString reference = arguments.at(1);
    Person::Plan plan = Person::Plan::Wait;
    QString address;
    QString code;
    if (arguments.contains(QStringLiteral("--cancel"))) {
        plan = Person::Plan::Cancel;
    } else if (arguments.contains(QStringLiteral("--quit"))) {
        plan = Person::Plan::Quit;
    } else if (const qsizetype email = arguments.indexOf(QStringLiteral("--email")); email >= 0) {
        plan = Person::Plan::Email;
        address = arguments.value(email + 1);
        code = arguments.value(email + 2);
    }
    Person::AtOutcome atOutcome = Person::AtOutcome::Proceed;
    if (arguments.contains(QStringLiteral("--close-at-outcome")))
        atOutcome = Person::AtOutcome::Close;
    else if (arguments.contains(QStringLiteral("--quit-at-outcome")))
        atOutcome = Person::AtOutcome::Quit;
    const qsizetype again = arguments.indexOf(QStringLiteral("--again"));
    std::optional<QVariantMap> configs;
    if (const qsizetype given = arguments.indexOf(QStringLiteral("--configs")); given >= 0)
        configs = QJsonDocument::fromJson(arguments.value(given + 1).toUtf8()).object().toVariantMap();
    const QString secondReference = again >= 0 ? arguments.value(again + 1) : QString();

    QWidget hostWindow;
    hostWindow.resize(480, 640);
    hostWindow.show();
    Person::AtAlert atAlert = Person::AtAlert::Wait;
    if (arguments.contains(QStringLiteral("--answer-alerts")))
        atAlert = Person::AtAlert::Answer;
    else if (arguments.contains(QStringLiteral("--close-at-alert")))
        atAlert = Person::AtAlert::Close;
    Person person(plan, address, code, atAlert, atOutcome);

    NimbraPro::Nimbra kit;
    const auto start = [&kit, &hostWindow, &configs](
                           const QString &reference, const QString &secret, const std::function<void()> &then) {
        const QVariantMap request { { QStringLiteral("reference"), reference },
            { QStringLiteral("country"), QStringLiteral("GB") }, { QStringLiteral("language"), QStringLiteral("EN") },
            { QStringLiteral("email"), QVariantMap() } };
        const QVariantMap credentials { { QStringLiteral("auth_type"), QStringLiteral("basic_auth") },
            { QStringLiteral("client_id"), QStringLiteral("test-host-client") },
            { QStringLiteral("secret_key"), secret } };
        kit.nimbraProVerification(request, credentials, &hostWindow, configs, [then](const QVariantMap &payload) {
            QTextStream(stdout) << QJsonDocument(QJsonObject::fromVariantMap(payload)).toJson(QJsonDocument::Compact)
                                << Qt::endl;
            then();
        });
    };
    const auto quit = [] { QApplication::exit(0); };
    const QString secret = qEnvironmentVariable("NIMBRA_HOST_SECRET_KEY", QStringLiteral("secret"));
    if (secondReference.isEmpty()) {
        start(reference, secret, quit);
    } else {
        // Once the first has ended (its alert may still show), the host starts again from the
        // same window, as a person pressing its button again would.
        const int delayMs = arguments.contains(QStringLiteral("--at-once")) ? 0 : 2000;
        start(reference, secret, [&, delayMs] {
            QTimer::singleShot(delayMs, &hostWindow, [&] {
                person.setPlan(Person::Plan::Cancel);
                start(secondReference, QStringLiteral("secret"), quit);
            });
        });
    }
    const int code_ = application.exec();
    if (plan == Person::Plan::Quit)
        return code_;

    // A second call of the completion would come now.
    QEventLoop after;
    QTimer::singleShot(1000, &after, &QEventLoop::quit);
    after.exec();
    return code_;
}
