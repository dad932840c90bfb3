/*
 * A table row that shows one language and reports a tap on it through a transparent button laid
 * over the label. configure fills in the texts, while a tap is reported only when both delegate
 * and indexPath are set. prepareForReuse clears those two, so they must be set again for each
 * reused row.
 */
#include "LanguageTableViewCell.h"

#include "NimbraPro/core/AppConfigAppearance.h"
#include "NimbraPro/core/AppSettings.h"
#include "NimbraPro/core/PhraseManager.h"
#include "NimbraPro/core/RequestObjectConfiguration.h"
#include "NimbraPro/platform/Accessibility.h"
#include "NimbraPro/platform/LayoutConstraint.h"
#include "NimbraPro/uikit/NimbraExtendedUIButton.h"

#include <QBoxLayout>
#include <QLabel>

namespace NimbraPro {

LanguageTableViewCell::LanguageTableViewCell(QWidget *parent)
    : TableViewCell(parent)
{
    setObjectName(QLatin1String(ReuseIdentifier));
    auto *row = new QHBoxLayout(contentView());
    row->setContentsMargins(16, 0, 16, 0);
    languageLabel = new QLabel(contentView());
    languageLabel->setObjectName(QStringLiteral("languageLabel"));
    languageLabel->setWordWrap(true);
    // Plain text keeps Qt from reading a name with markup characters as rich text.
    languageLabel->setTextFormat(Qt::PlainText);
    languageLabel->setMinimumHeight(RowHeight);
    row->addWidget(languageLabel);

    // Over the whole row, above the label. Its title is the bare name; it is named by what the
    // row shows (with the translated name).
    languageSelectButton = new NimbraExtendedUIButton(contentView());
    languageSelectButton->setObjectName(QStringLiteral("languageSelectButton"));
    languageSelectButton->setFlat(true);
    languageSelectButton->setCursor(Qt::PointingHandCursor);
    languageSelectButton->setStyleSheet(
        QStringLiteral("QPushButton { background: transparent; border: none; color: transparent; }"));
    languageSelectButton->move(0, 0);
    languageSelectButton->raise();
    // The width starts at 0, so the button covers nothing until widthButton is given a value.
    widthButton = LayoutConstraint::width(languageSelectButton, 0, QStringLiteral("widthButton"));
    heightButton = LayoutConstraint::height(languageSelectButton, RowHeight, QStringLiteral("heightButton"));
    Accessibility::nameAfter(languageSelectButton, languageLabel);
    connect(
        languageSelectButton, &QPushButton::clicked, this, &LanguageTableViewCell::nimbraProLanguageButtonClickAction);
}

// With the code "fr", the name "Deutsch" and the translation "Allemand" give "Deutsch (Allemand)".
// An empty translation, an empty code or "en" in any letter case gives the name alone; a longer
// code such as "en-gb" does not count as English here.
QString LanguageTableViewCell::displayText(const LanguageModel &language)
{
    const QString translation = phraseText(language.phraseID);
    const QString code = languageCode.toLower();
    if (translation.isEmpty() || code == QLatin1String("en") || code.isEmpty())
        return language.name;
    return language.name + QStringLiteral(" (") + translation + QLatin1Char(')');
}

void LanguageTableViewCell::configure(const LanguageModelPtr &language)
{
    // A null language shows a default LanguageModel, so a reused row does not keep its former
    // text.
    const LanguageModel shown = language ? *language : LanguageModel();
    languageSelectButton->setText(shown.name);
    languageLabel->setText(displayText(shown));
    QPalette palette = languageLabel->palette();
    palette.setColor(QPalette::WindowText, secondaryHeadingColor.value_or(QColor(0x0D, 0x14, 0x28)));
    languageLabel->setPalette(palette);
    languageLabel->setFont(bundleFont(QStringLiteral("Exo-Regular"), 16));
}

void LanguageTableViewCell::nimbraProLanguageButtonClickAction()
{
    if (delegate && indexPath)
        delegate->languageButtonTapped(*indexPath);
}

void LanguageTableViewCell::prepareForReuse()
{
    // Without this, a tap on a reused row could report the position it had before.
    indexPath.reset();
    delegate = nullptr;
}

} // namespace NimbraPro
