#pragma once

#include <QVariantMap>
#include <QWidget>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace Demo {

// The host application's own window: a request form and a "Verify" button.
class HostWindow : public QWidget
{
    Q_OBJECT
public:
    explicit HostWindow(QWidget *parent = nullptr);

    QVariantMap requestObject() const;
    QVariantMap authKeys() const;
    QVariantMap configs() const;
    QPushButton *verifyButton() const { return m_verify; }
    QString reference() const;
    // Ticks the services of the request (the service's set-up decides what runs).
    void setServices(const QStringList &services);
    void setStatus(const QString &text);
    void setLanguage(const QString &code);
    // A line for the person at the keyboard (what the service accepts).
    void setHint(const QString &text);

signals:
    void verifyRequested();

private:
    QLineEdit *m_reference;
    QLineEdit *m_country;
    QLineEdit *m_language;
    QLineEdit *m_clientId;
    QLineEdit *m_secretKey;
    QList<QCheckBox *> m_services;
    QCheckBox *m_requirements;
    QPushButton *m_verify;
    QLabel *m_status;
    QLabel *m_hint;
};

} // namespace Demo
