#pragma once

#include <QList>
#include <QPointer>
#include <QWidget>

class QBoxLayout;

namespace NimbraPro {

// Lines up its arranged views along an axis; hidden arranged views take no space. A
// horizontal stack runs right to left under a right-to-left layout direction.
class StackView : public QWidget
{
    Q_OBJECT
public:
    enum class Axis { Horizontal, Vertical };
    enum class Distribution { Fill, FillEqually };
    // Placement across the axis.
    enum class Alignment { Fill, Leading, Center, Trailing };

    explicit StackView(QWidget *parent = nullptr);
    explicit StackView(Axis axis, QWidget *parent = nullptr);

    Axis axis() const { return m_axis; }
    void setAxis(Axis axis);
    double spacing() const { return m_spacing; }
    void setSpacing(double spacing);
    Distribution distribution() const { return m_distribution; }
    void setDistribution(Distribution distribution);
    Alignment alignment() const { return m_alignment; }
    void setAlignment(Alignment alignment);

    QList<QWidget *> arrangedSubviews() const;
    void addArrangedSubview(QWidget *view);
    void insertArrangedSubview(QWidget *view, int index);
    // Stops arranging the view; it stays a subview where it is.
    void removeArrangedSubview(QWidget *view);

    // Whether a horizontal stack turns round under a right-to-left layout direction (the
    // default). Off, it lines its views up left to right whatever the direction: for a stack
    // whose order was already reversed for the language.
    bool followsLayoutDirection() const { return m_followsLayoutDirection; }
    void setFollowsLayoutDirection(bool follows);

protected:
    void changeEvent(QEvent *event) override;

private:
    void rebuild();
    void updateDirection();
    Qt::Alignment itemAlignment() const;

    Axis m_axis = Axis::Horizontal;
    double m_spacing = 0;
    Distribution m_distribution = Distribution::Fill;
    Alignment m_alignment = Alignment::Fill;
    bool m_followsLayoutDirection = true;
    QList<QPointer<QWidget>> m_arranged;
    QBoxLayout *m_layout;
};

} // namespace NimbraPro
