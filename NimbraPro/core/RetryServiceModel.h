#pragma once

#include <QString>
#include <QStringList>

namespace NimbraPro {

// A declined service the user may retry, with its decline reasons in the service's order.
class RetryServiceModel
{
public:
    QString key;
    QStringList reasons;
};

} // namespace NimbraPro
