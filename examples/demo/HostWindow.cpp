/*
 * Builds the demo host's form and turns its fields into the maps a verification is started with.
 * The window starts nothing itself: a click on the button is passed on as verifyRequested, and the
 * getters read the widgets at the time of the call, so later edits count. The setters let the demo
 * fill in the form and report back through the status and hint labels.
 */
#include "HostWindow.h"

#include <QCheckBox>
#include <QDateTime>
#include <QFormLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace Demo {

namespace {
// Each key serves as the box's label, its object name and its key in the request, so a change here
// changes what requestObject() sends.
const char *const serviceKeys[] = { "face", "document", "document_two", "address", "consent", "background_checks",
    "aml_for_businesses", "phone", "email_verify", "questionnaire", "kyb" };
}

HostWindow::HostWindow(QWidget *parent)
    : QWidget(parent)
{
    setWindowTitle("NimbraPro demo host");
    auto *layout = new QVBoxLayout(this);

    auto *title = new QLabel("<b>Acme Bank</b> — open an account");
    layout->addWidget(title);

    auto *form = new QFormLayout;
    m_reference = new QLineEdit(QString("demo-%1").arg(QDateTime::currentSecsSinceEpoch()));
    m_country = new QLineEdit("GB");
    m_language = new QLineEdit("EN");
    m_clientId = new QLineEdit("demo-client");
    m_secretKey = new QLineEdit("demo-secret");
    m_secretKey->setEchoMode(QLineEdit::Password);
    form->addRow("Reference", m_reference);
    form->addRow("Country", m_country);
    form->addRow("Language", m_language);
    form->addRow("Client id", m_clientId);
    form->addRow("Secret key", m_secretKey);
    layout->addLayout(form);

    auto *servicesBox = new QGroupBox("Services");
    auto *servicesLayout = new QVBoxLayout(servicesBox);
    // Adding a box to the layout makes servicesBox its parent and owner; m_services only points to
    // it.
    for (const char *key : serviceKeys) {
        auto *box = new QCheckBox(QString::fromLatin1(key));
        box->setObjectName(QString::fromLatin1(key));
        box->setChecked(QLatin1String(key) == QLatin1String("document") || QLatin1String(key) == QLatin1String("face"));
        m_services << box;
        servicesLayout->addWidget(box);
    }
    layout->addWidget(servicesBox);

    m_requirements = new QCheckBox("Show the requirements overview first");
    m_requirements->setObjectName("showRequirementPage");
    m_requirements->setChecked(true);
    layout->addWidget(m_requirements);

    m_hint = new QLabel;
    m_hint->setObjectName("hint");
    m_hint->setWordWrap(true);
    // Shows any markup in the hint as typed instead of rendering it.
    m_hint->setTextFormat(Qt::PlainText);
    m_hint->hide();
    layout->addWidget(m_hint);

    m_verify = new QPushButton("Verify");
    m_verify->setObjectName("verifyButton");
    layout->addWidget(m_verify);
    m_status = new QLabel;
    m_status->setWordWrap(true);
    layout->addWidget(m_status);
    layout->addStretch();

    connect(m_verify, &QPushButton::clicked, this, &HostWindow::verifyRequested);
    resize(420, 640);
}

// A ticked service appears as a key with an empty map, an unticked one not at all. With the
// initial ticks the map holds document and face beside the four fixed entries. QVariantMap sorts
// by key, so the order of the boxes is not carried over.
QVariantMap HostWindow::requestObject() const
{
    QVariantMap request;
    request.insert("reference", m_reference->text());
    request.insert("country", m_country->text());
    request.insert("language", m_language->text());
    request.insert("verification_mode", "any");
    for (QCheckBox *box : m_services) {
        if (box->isChecked())
            request.insert(box->objectName(), QVariantMap {});
    }
    return request;
}

QVariantMap HostWindow::authKeys() const
{
    return { { "auth_type", "basic_auth" }, { "client_id", m_clientId->text() },
        { "secret_key", m_secretKey->text() } };
}

QVariantMap HostWindow::configs() const
{
    return { { "show_requirement_page", m_requirements->isChecked() } };
}

QString HostWindow::reference() const
{
    return m_reference->text();
}

// Replaces the whole selection: boxes not named are cleared, and an empty list clears them all.
// Names must match a key exactly; one without a box is ignored.
void HostWindow::setServices(const QStringList &services)
{
    for (QCheckBox *box : m_services)
        box->setChecked(services.contains(box->objectName()));
}

void HostWindow::setStatus(const QString &text)
{
    m_status->setText(text);
}

void HostWindow::setLanguage(const QString &code)
{
    m_language->setText(code);
}

// An empty text hides the label, so it takes up no room in the layout.
void HostWindow::setHint(const QString &text)
{
    m_hint->setText(text);
    m_hint->setVisible(!text.isEmpty());
}

} // namespace Demo
