#pragma once

#include <QWidget>

namespace NimbraPro {

// The pointer under the manual-capture hint: a triangle pointing down, filled with "#c6c5c5"
// at half alpha.
class TriangleView : public QWidget
{
    Q_OBJECT
public:
    explicit TriangleView(QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;
};

} // namespace NimbraPro
