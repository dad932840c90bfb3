#pragma once

#include <QObject>
#include <array>

class QWidget;

namespace NimbraPro {

// How a view lays out its content with respect to the reading direction; the values are
// those of the phone platform.
enum class SemanticContentAttribute {
    unspecified = 0,
    playback = 1,
    spatial = 2,
    forceLeftToRight = 3,
    forceRightToLeft = 4,
};

// Class-wide appearance: values set once for a class of views and taken up by every view of
// that class when it is made (view controllers when their view loads). Views that exist
// already keep what they had.
class Appearance : public QObject
{
    Q_OBJECT
public:
    enum class ViewClass {
        View,
        TableView,
        TableViewCell,
        Label,
        SearchBar,
    };
    Q_ENUM(ViewClass)

    static Appearance &shared();

    SemanticContentAttribute semanticContentAttribute(ViewClass viewClass) const;
    void setSemanticContentAttribute(ViewClass viewClass, SemanticContentAttribute attribute);
    // Back to unspecified for every class.
    void reset();

    // Gives `widget` the layout direction of its class: right-to-left or left-to-right when
    // forced, otherwise the widget keeps inheriting its parent's direction.
    static void apply(QWidget *widget, ViewClass viewClass);

signals:
    // Emitted for every set, also when the value does not change.
    void semanticContentAttributeSet(
        NimbraPro::Appearance::ViewClass viewClass, NimbraPro::SemanticContentAttribute attribute);

private:
    Appearance() = default;
    std::array<SemanticContentAttribute, 5> m_attributes {};
};

} // namespace NimbraPro
