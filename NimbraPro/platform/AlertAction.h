/*
 * A copyable value that ties a button's title and look to the code it runs; an alert stores its
 * own copy, so a later setEnabled() on the original does not reach it.
 */
#pragma once

#include <QString>
#include <functional>

namespace NimbraPro {

// One button of an alert. The handler receives the action that was tapped.
class AlertAction
{
public:
    enum class Style { Default, Cancel, Destructive };
    using Handler = std::function<void(const AlertAction &)>;

    AlertAction(const QString &title, Style style = Style::Default, Handler handler = {})
        : m_title(title)
        , m_style(style)
        , m_handler(std::move(handler))
    { }

    QString title() const { return m_title; }
    Style style() const { return m_style; }
    // Empty when none was given: test it before calling.
    const Handler &handler() const { return m_handler; }
    bool isEnabled() const { return m_enabled; }
    void setEnabled(bool enabled) { m_enabled = enabled; }

private:
    QString m_title;
    Style m_style;
    Handler m_handler;
    bool m_enabled = true;
};

} // namespace NimbraPro
