/*
 * Lays out and paints a label's text inside its insets, and styles two message labels built on it.
 * Sizing and painting both go through layoutLines, which splits the text and applies the line
 * limit, so the reported height agrees with what is drawn. Changing the insets or the line limit
 * asks the parent layout for a new size and repaints. The two subclasses share that drawing and
 * differ in what their setup() configures.
 */
#include "InsetsLabel.h"

#include "NimbraPro/core/AppSettings.h"
#include "NimbraPro/core/ColorHex.h"

#include <QPainter>
#include <QStyle>
#include <QTextLayout>
#include <cmath>

namespace NimbraPro {

InsetsLabel::InsetsLabel(QWidget *parent)
    : NimbraExtendedUILabel(parent)
{
    // Text that looks like markup is shown as it is and not read as rich text.
    setTextFormat(Qt::PlainText);
}

InsetsLabel::InsetsLabel(const QString &text, QWidget *parent)
    : NimbraExtendedUILabel(text, parent)
{
    setTextFormat(Qt::PlainText);
}

void InsetsLabel::setContentInsets(const QMarginsF &insets)
{
    m_contentInsets = insets;
    updateGeometry();
    update();
}

void InsetsLabel::setNumberOfLines(int lines)
{
    // A negative count becomes 0, which means no limit.
    m_numberOfLines = std::max(0, lines);
    setWordWrap(m_numberOfLines != 1);
    updateGeometry();
    update();
}

// Splits the text into lines with their natural widths and heights. With unlimitedWidth, or with a
// limit of one line, it breaks only at line separators and ignores the width.
QList<InsetsLabel::Line> InsetsLabel::layoutLines(double width, bool unlimitedWidth) const
{
    QList<Line> lines;
    QString content = text();
    // QTextLayout breaks at the Unicode line separator, not at a newline character.
    content.replace(QLatin1Char('\n'), QChar::LineSeparator);
    const bool wraps = m_numberOfLines != 1 && !unlimitedWidth;
    QTextLayout layout(content, font());
    QTextOption option;
    option.setWrapMode(wraps ? QTextOption::WrapAtWordBoundaryOrAnywhere : QTextOption::ManualWrap);
    layout.setTextOption(option);
    layout.beginLayout();
    while (true) {
        QTextLine line = layout.createLine();
        // An invalid line means that the text is used up.
        if (!line.isValid())
            break;
        // Without wrapping a line runs to the next line separator.
        line.setLineWidth(wraps ? std::max(0.0, width) : 1e6);
        const QString lineText = content.mid(line.textStart(), line.textLength());
        lines.append({ lineText, line.naturalTextWidth(), line.height() });
    }
    layout.endLayout();
    // The layout makes one line even for empty text; without this an empty label would be as tall
    // as a line instead of just its insets.
    if (content.isEmpty())
        lines.clear();
    // Lines past the limit are dropped after layout: "a\nb" with a limit of one keeps "a".
    if (m_numberOfLines > 0 && lines.size() > m_numberOfLines)
        lines.resize(m_numberOfLines);
    return lines;
}

QStringList InsetsLabel::visibleLines(double width) const
{
    QStringList texts;
    // Trimming removes the space or separator that a break leaves at the end of a line.
    for (const Line &line : layoutLines(width, false))
        texts.append(line.text.trimmed());
    return texts;
}

// The widest line and the sum of the line heights, plus insets, rounded up so nothing is clipped.
// One line of 80.2 by 18 with insets of 10 at the sides and 5 above and below gives 101 by 28.
QSize InsetsLabel::intrinsicContentSize() const
{
    double width = 0;
    double height = 0;
    for (const Line &line : layoutLines(0, true)) {
        width = std::max(width, line.width);
        height += line.height;
    }
    return QSize(int(std::ceil(width + m_contentInsets.left() + m_contentInsets.right())),
        int(std::ceil(height + m_contentInsets.top() + m_contentInsets.bottom())));
}

QRectF InsetsLabel::textRect() const
{
    return QRectF(rect()).adjusted(
        m_contentInsets.left(), m_contentInsets.top(), -m_contentInsets.right(), -m_contentInsets.bottom());
}

QSize InsetsLabel::sizeHint() const
{
    return intrinsicContentSize();
}

QSize InsetsLabel::minimumSizeHint() const
{
    if (m_numberOfLines == 1)
        return intrinsicContentSize();
    // Wrapping text can narrow down to its insets; its height then follows heightForWidth.
    return QSize(int(std::ceil(m_contentInsets.left() + m_contentInsets.right())), intrinsicContentSize().height());
}

bool InsetsLabel::hasHeightForWidth() const
{
    return m_numberOfLines != 1;
}

int InsetsLabel::heightForWidth(int width) const
{
    double height = 0;
    // A width of 120 with side insets of 10 wraps the text at 100. A width smaller than the insets
    // goes negative here, and layoutLines raises it to 0 when it wraps.
    for (const Line &line : layoutLines(width - m_contentInsets.left() - m_contentInsets.right(), false))
        height += line.height;
    return int(std::ceil(height + m_contentInsets.top() + m_contentInsets.bottom()));
}

void InsetsLabel::paintEvent(QPaintEvent *)
{
    const QRectF area = textRect();
    // Insets larger than the label leave no area to draw in.
    if (area.width() <= 0 || area.height() <= 0)
        return;
    QList<Line> lines = layoutLines(area.width(), false);
    if (lines.isEmpty())
        return;
    QPainter painter(this);
    painter.setFont(font());
    painter.setPen(palette().color(foregroundRole()));
    const QFontMetricsF metrics(font());
    // Only a one-line label gets an ellipsis; with a higher limit the surplus lines are left out
    // without a mark.
    if (m_numberOfLines == 1 && lines.first().width > area.width()) {
        lines.first().text = metrics.elidedText(lines.first().text, Qt::ElideRight, area.width());
        lines.first().width = metrics.horizontalAdvance(lines.first().text);
    }
    double total = 0;
    for (const Line &line : std::as_const(lines))
        total += line.height;
    // Resolves left and right for the layout direction, so left-aligned text moves to the right
    // edge in a right-to-left layout.
    const Qt::Alignment horizontal = QStyle::visualAlignment(layoutDirection(), alignment()) & Qt::AlignHorizontal_Mask;
    // The text block is centred vertically, as on the phone platform.
    double y = area.top() + (area.height() - total) / 2;
    for (const Line &line : std::as_const(lines)) {
        const QString shown = line.text.trimmed();
        // Measured again after trimming, so a trailing space does not push centred or
        // right-aligned text aside.
        const double width = metrics.horizontalAdvance(shown);
        double x = area.left();
        if (horizontal & Qt::AlignRight)
            x = area.right() - width;
        else if (horizontal & Qt::AlignHCenter)
            x = area.left() + (area.width() - width) / 2;
        // drawText takes the baseline, hence the ascent. In an area 60 high, two lines of 20 start
        // 10 below its top, and the second follows 20 lower.
        painter.drawText(QPointF(x, y + metrics.ascent()), shown);
        y += line.height;
    }
}

// --- ToastLabel ------------------------------------------------------------------

ToastLabel::ToastLabel(QWidget *parent)
    : InsetsLabel(parent)
{
    setup();
}

ToastLabel::ToastLabel(const QString &text, QWidget *parent)
    : InsetsLabel(text, parent)
{
    setup();
}

// Runs from the constructors, where a virtual call reaches this class's version even if a subclass
// overrides it.
void ToastLabel::setup()
{
    QPalette colours = palette();
    colours.setColor(QPalette::WindowText, Qt::black);
    setPalette(colours);
    setAlignment(Qt::AlignCenter);
    setFont(bundleFont(QStringLiteral("Exo-Regular"), 15));
    setBackgroundColor(Qt::white);
    layer()->setCornerRadius(10);
    // Clips the content to the rounded corners.
    layer()->setMasksToBounds(true);
    setNumberOfLines(0);
    layer()->setBorderWidth(0.5);
    layer()->setBorderColor(Qt::white);
    setContentInsets(QMarginsF(10, 5, 10, 5));
}

// --- AlertLabelManualCapture -----------------------------------------------------------

AlertLabelManualCapture::AlertLabelManualCapture(QWidget *parent)
    : InsetsLabel(parent)
{
    setup();
}

AlertLabelManualCapture::AlertLabelManualCapture(const QString &text, QWidget *parent)
    : InsetsLabel(text, parent)
{
    setup();
}

void AlertLabelManualCapture::setup()
{
    QPalette colours = palette();
    colours.setColor(QPalette::WindowText, Qt::white);
    setPalette(colours);
    setAlignment(Qt::AlignCenter);
    setFont(bundleFont(QStringLiteral("Exo-Regular"), 15));
    QColor grey = colorFromHex(QStringLiteral("#C6C5C5"));
    // Half transparent, so the picture behind shows through the hint.
    grey.setAlphaF(0.5f);
    setBackgroundColor(grey);
    layer()->setCornerRadius(10);
    layer()->setMasksToBounds(true);
    // Longer hints are cut after the second line, and heightForWidth counts no more than two.
    setNumberOfLines(2);
    setContentInsets(QMarginsF(10, 5, 10, 5));
}

} // namespace NimbraPro
