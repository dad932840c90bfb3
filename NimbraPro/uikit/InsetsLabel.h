#pragma once

#include "NimbraExtendedUILabel.h"

#include <QMarginsF>
#include <QStringList>

namespace NimbraPro {

// A label that keeps its text `contentInsets` away from its edges, both when drawing and when
// reporting its natural size. It draws its own text: at most `numberOfLines` lines (0 for any
// number), wrapped at word boundaries when more than one line is allowed, a single line cut
// with an ellipsis; the text block is centred vertically.
class InsetsLabel : public NimbraExtendedUILabel
{
    Q_OBJECT
public:
    explicit InsetsLabel(QWidget *parent = nullptr);
    explicit InsetsLabel(const QString &text, QWidget *parent = nullptr);

    // Top, left, bottom and right as QMarginsF(left, top, right, bottom).
    QMarginsF contentInsets() const { return m_contentInsets; }
    void setContentInsets(const QMarginsF &insets);

    int numberOfLines() const { return m_numberOfLines; }
    void setNumberOfLines(int lines);

    // The text's own size on as many lines as it has (within numberOfLines), plus the insets.
    QSize intrinsicContentSize() const;
    // The lines drawn into a text area of `width` points.
    QStringList visibleLines(double width) const;
    // Where the text is drawn: the bounds shrunk by the insets.
    QRectF textRect() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override;
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    struct Line
    {
        QString text;
        double width = 0;
        double height = 0;
    };
    QList<Line> layoutLines(double width, bool unlimitedWidth) const;

    QMarginsF m_contentInsets;
    int m_numberOfLines = 1;
};

// A short message bubble over the camera picture: black text on white, rounded, any number of
// lines.
class ToastLabel : public InsetsLabel
{
    Q_OBJECT
public:
    explicit ToastLabel(QWidget *parent = nullptr);
    explicit ToastLabel(const QString &text, QWidget *parent = nullptr);

    virtual void setup();
};

// The capture screen's translucent grey hint of at most two lines.
class AlertLabelManualCapture : public InsetsLabel
{
    Q_OBJECT
public:
    explicit AlertLabelManualCapture(QWidget *parent = nullptr);
    explicit AlertLabelManualCapture(const QString &text, QWidget *parent = nullptr);

    virtual void setup();
};

} // namespace NimbraPro
