#pragma once

#include "QuestionTableViewCell.h"

#include "NimbraPro/platform/IndexPath.h"
#include "NimbraPro/platform/WeakDelegate.h"

#include <QPointer>

class QPushButton;

namespace NimbraPro {

class NimbraExtendedUIImageView;

// The questionnaire screen, told which row's country picker to open.
class CountrySelectQDelegate : public DelegateLifetime
{
public:
    virtual ~CountrySelectQDelegate() = default;
    virtual void showCountryOptions(const IndexPath &indexPath) = 0;
};

// The row of a "countries_list" question: the chosen country's flag and name, or "Select
// country"; a tap opens the country picker through the screen. The cell never writes the
// answer.
class SelectCountryQPickedFilesTableViewCell : public QuestionTableViewCell
{
    Q_OBJECT
public:
    static inline const QString Identifier = QStringLiteral("SelectCountryQPickedFilesTableViewCell");
    static inline const QString Placeholder = QStringLiteral(QT_TRANSLATE_NOOP("Nimbra", "Select country"));
    static inline const QString RequiredMessage
        = QStringLiteral(QT_TRANSLATE_NOOP("Nimbra", "Please select country, this field is required"));

    explicit SelectCountryQPickedFilesTableViewCell(QWidget *parent = nullptr);

    // Outlets.
    QPointer<QWidget> countryFieldTopView;
    QPointer<QWidget> countryField2TopView;
    QPointer<QLabel> countryLabelView;
    QPointer<QPushButton> dropDownButton;
    QPointer<NimbraExtendedUIImageView> dropDownArrow;

    WeakDelegate<CountrySelectQDelegate> delegate;
    std::optional<IndexPath> indexPath;

    void configure(const QuestionModel &question, EDDServiceViewModel *viewModel, CountrySelectQDelegate *delegate,
        const IndexPath &indexPath);
    void openCountryPicker();

    // The country line of a question with an `iso`: the flag (none for an unknown code), two
    // spaces, and a text answer.
    static QString countryLine(const QuestionModel &question);
};

} // namespace NimbraPro
