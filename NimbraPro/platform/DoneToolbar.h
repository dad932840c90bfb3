#pragma once

#include <QCoreApplication>
#include <QWidget>

class QPushButton;

namespace NimbraPro {

// The bar above a picker that stands in for the keyboard: a flexible space and a "Done"
// button at the end, 44 points high.
class DoneToolbar : public QWidget
{
    Q_OBJECT
public:
    static constexpr int Height = 44;

    explicit DoneToolbar(
        QWidget *parent = nullptr, const QString &title = QCoreApplication::translate("Nimbra", "Done"));

    QPushButton *doneButton() const { return m_done; }

signals:
    void doneTapped();

private:
    QPushButton *m_done;
};

} // namespace NimbraPro
