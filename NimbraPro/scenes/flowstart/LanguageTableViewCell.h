#pragma once

#include "NimbraPro/core/LanguageModel.h"
#include "NimbraPro/platform/IndexPath.h"
#include "NimbraPro/platform/TableViewCell.h"

#include <QPointer>
#include <optional>

class QLabel;

namespace NimbraPro {

class LayoutConstraint;
class NimbraExtendedUIButton;

// Told when the select button of a language row is tapped.
class LanguageButtonSelectionDelegate
{
public:
    virtual ~LanguageButtonSelectionDelegate() = default;
    virtual void languageButtonTapped(const IndexPath &indexPath) = 0;
};

// One row of the language list: the language's name (with its translated name where the
// verification runs in another language than English) under a select button that spans the row.
class LanguageTableViewCell : public TableViewCell
{
    Q_OBJECT
public:
    static constexpr const char *ReuseIdentifier = "LanguageTableViewCell";
    static constexpr int RowHeight = 52;

    explicit LanguageTableViewCell(QWidget *parent = nullptr);

    // Outlets.
    QPointer<QLabel> languageLabel;
    QPointer<LayoutConstraint> widthButton;
    QPointer<LayoutConstraint> heightButton;
    QPointer<NimbraExtendedUIButton> languageSelectButton;

    std::optional<IndexPath> indexPath;
    LanguageButtonSelectionDelegate *delegate = nullptr;

    // Fills the row from `language`.
    void configure(const LanguageModelPtr &language);
    // What the row shows: the name alone, or "name (translation)" when the phrase of the
    // language's phrase id has a text and the language code in use is neither empty nor "en".
    static QString displayText(const LanguageModel &language);

    void nimbraProLanguageButtonClickAction();

    void prepareForReuse() override;
};

} // namespace NimbraPro
