// The screen's layout: page title, question table, button row and footer.
#include "EDDServiceViewController.h"
#include "QuestionCellFactory.h"

#include "NimbraPro/core/AppConfigAppearance.h"
#include "NimbraPro/core/AppSettings.h"
#include "NimbraPro/core/HostLocalization.h"
#include "NimbraPro/platform/KeyboardCover.h"
#include "NimbraPro/platform/TableView.h"
#include "NimbraPro/platform/TapGestureRecognizer.h"
#include "NimbraPro/platform/TextField.h"
#include "NimbraPro/platform/ViewProperties.h"
#include "NimbraPro/uikit/LoadingButton.h"
#include "NimbraPro/uikit/PoweredByNimbraProView.h"
#include "NimbraPro/uikit/SecondaryButtonStyle.h"
#include "NimbraPro/uikit/StepperView.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace NimbraPro {

namespace {

constexpr int ButtonHeight = 48;
// Under the buttons: room for the footer, or the home indicator's space without one.
constexpr int FooterOffset = 55;
constexpr int NoFooterSpace = 34;

} // namespace

// Builds the views from top to bottom and connects them. It has to run before styleScreen, which
// uses the table, the Previous button and the root layout made here.
void EDDServiceViewController::buildViews()
{
    auto *root = new QVBoxLayout(this);
    root->setObjectName(QStringLiteral("rootLayout"));
    // The top margin clears the header: with a safe area inset of 20 it is 32 plus the stepper's
    // height. The bottom stays 0 until styleScreen knows whether there is a footer.
    root->setContentsMargins(0, safeAreaInsets().top() + StepperView::contentHeight + 12, 0, 0);
    root->setSpacing(8);

    pageTitleLabel = new QLabel(this);
    pageTitleLabel->setObjectName(QStringLiteral("pageTitleLable"));
    pageTitleLabel->setWordWrap(true);
    // Shows a title literally; the label's default format would detect rich text and could render
    // markup inside it.
    pageTitleLabel->setTextFormat(Qt::PlainText);
    pageTitleLabel->setContentsMargins(16, 0, 16, 0);
    root->addWidget(pageTitleLabel);

    questionnaireTableView = new TableView(this);
    questionnaireTableView->setObjectName(QStringLiteral("questionairTableView"));
    questionnaireTableView->setRowHeight(TableView::automaticDimension);
    questionnaireTableView->setSeparatorsVisible(false);
    // Registered ahead of the data source, so the identifiers that questionCell dequeues by are
    // known before the table can ask for a row.
    registerQuestionCells(questionnaireTableView);
    questionnaireTableView->setDataSource(this);
    questionnaireTableView->setDelegate(this);
    NimbraPro::setAccessibilityIdentifier(questionnaireTableView, QStringLiteral("eddTableView"));
    new TapGestureRecognizer(
        questionnaireTableView, [this](GestureRecognizer &tap) { handleTableViewTap(tap.location()); });
    // Only the table gets a stretch factor in this column, so it takes the height left by the
    // title and the buttons.
    root->addWidget(questionnaireTableView, 1);

    auto *buttons = new QHBoxLayout;
    buttons->setContentsMargins(16, 4, 16, 0);
    buttons->setSpacing(12);
    previousButton = new QPushButton(QCoreApplication::translate("Nimbra", "Previous"), this);
    previousButton->setObjectName(QStringLiteral("previousButton"));
    previousButton->setFixedHeight(ButtonHeight);
    previousButton->setFont(bundleFont(QStringLiteral("Exo-SemiBold"), 16));
    previousButton->hide();
    nextButton = new LoadingButton(this);
    nextButton->setObjectName(QStringLiteral("nextButton"));
    nextButton->setEddService(true);
    nextButton->setFixedHeight(ButtonHeight);
    KeyboardCover::setPrimaryButton(this, nextButton);
    nextButton->setFont(bundleFont(QStringLiteral("Exo-SemiBold"), 16));
    nextButton->setText(fixedText(nextTitle));
    // Equal stretch factors split the row in half when both buttons show. While Previous is hidden
    // the layout gives it no space, and Next fills the row.
    buttons->addWidget(previousButton, 1);
    buttons->addWidget(nextButton, 1);
    root->addLayout(buttons);
    connect(previousButton, &QPushButton::clicked, this, &EDDServiceViewController::previousButtonAction);
    connect(nextButton, &QPushButton::clicked, this, &EDDServiceViewController::nextButtonAction);
}

void EDDServiceViewController::styleScreen()
{
    const QColor background = baseBackgroundColor.value_or(QColor(Qt::white));
    setBackgroundColor(background);
    questionnaireTableView->setBackgroundColor(background);
    applySecondaryButtonStyle(previousButton, true);
    addPoweredByFooter(this, FooterOffset);
    // With a footer the space is 55 + 8 = 63, which leaves a gap of 8 between buttons and footer;
    // without one it is 34.
    bottomSpaceForButtons = isFooterHidden ? NoFooterSpace : FooterOffset + 8;
    // The margins are read back and just the bottom one replaced, which keeps the top clearance
    // set in buildViews.
    QMargins margins = layout()->contentsMargins();
    margins.setBottom(bottomSpaceForButtons);
    layout()->setContentsMargins(margins);
}

void EDDServiceViewController::handleTableViewTap(const QPointF &location)
{
    // A tap into a text input keeps its keyboard; anywhere else on the table ends editing.
    QWidget *hit = questionnaireTableView->childAt(location.toPoint());
    // childAt returns the deepest child, which can be a part inside an input, such as the viewport
    // of a QPlainTextEdit. The walk therefore climbs the parents until it meets an input or the
    // table. A tap that hits no child gives null, skips the loop and ends editing.
    for (QWidget *widget = hit; widget && widget != questionnaireTableView; widget = widget->parentWidget()) {
        if (qobject_cast<TextField *>(widget) || qobject_cast<QPlainTextEdit *>(widget))
            return;
    }
    endEditing();
}

} // namespace NimbraPro
