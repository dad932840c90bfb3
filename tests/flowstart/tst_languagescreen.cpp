/*
 * Drives the language selection scene through its real widgets, offscreen, with time under the
 * test's control. Before a test runs, the global language list and the phrases are filled and the
 * scene is presented over a root controller, with a recording object as its delegate. A test then
 * types, taps or moves the fake keyboard, lets the virtual clock run, and compares the table rows,
 * the view model's filtered list and what the delegate heard. The globals have to be filled before
 * the scene opens, because it reads them while loading. The pointer to the screen turning null is
 * the sign that the scene has closed and been destroyed.
 */
#include "NimbraPro/KitState.h"
#include "NimbraPro/core/AppAssetsConfiguration.h"
#include "NimbraPro/core/AppConfigAppearance.h"
#include "NimbraPro/core/AppSettings.h"
#include "NimbraPro/core/LanguageModel.h"
#include "NimbraPro/core/PhraseManager.h"
#include "NimbraPro/core/RequestObjectConfiguration.h"
#include "NimbraPro/platform/ImageView.h"
#include "NimbraPro/platform/KeyboardSource.h"
#include "NimbraPro/platform/LayoutConstraint.h"
#include "NimbraPro/platform/NavigationController.h"
#include "NimbraPro/platform/ScopedInstall.h"
#include "NimbraPro/platform/TableView.h"
#include "NimbraPro/platform/TapGestureRecognizer.h"
#include "NimbraPro/platform/ViewProperties.h"
#include "NimbraPro/scenes/flowstart/LanguageSelectionDelegate.h"
#include "NimbraPro/scenes/flowstart/LanguageTableViewCell.h"
#include "NimbraPro/scenes/flowstart/SelectLanguageScreenBuilder.h"
#include "NimbraPro/scenes/flowstart/SelectLanguageScreenRouter.h"
#include "NimbraPro/scenes/flowstart/SelectLanguageScreenViewController.h"
#include "NimbraPro/scenes/flowstart/SelectLanguageScreenViewModelImpl.h"
#include "NimbraPro/server/BehaviouralManager.h"
#include "NimbraPro/uikit/NimbraExtendedUIButton.h"
#include "support/KitWindow.h"
#include "support/TestSupport.h"

#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QTest>

using namespace NimbraPro;
using namespace NimbraPro::Testing;

namespace {

// The scene that opened the language scene.
class RecordingOpener : public QObject, public LanguageSelectionDelegate
{
public:
    // Holds the names in the order they were handed over; a null language is recorded as "?", so
    // it shows up as a failed comparison instead of a crash.
    QStringList chosen;
    // Counted apart from the choices, so a test can prove that choosing a language does not also
    // report a close.
    int closed = 0;
    void languageSelected(const LanguageModelPtr &language) override { chosen << (language ? language->name : "?"); }
    void languageScreenClosed() override { ++closed; }
};

// Builds a model by hand. The phrase id is what leads to a translated name, so leaving it empty
// gives a language without one. Only the exact code "ar" gets "right" as its direction.
LanguageModelPtr language(const QString &name, const QString &isoCode, const QString &phraseId = {})
{
    auto model = std::make_shared<LanguageModel>();
    model->name = name;
    model->isoCode = isoCode;
    model->phraseID = phraseId;
    model->float_ = isoCode == "ar" ? "right" : "left";
    return model;
}

// Reduces models to their names, so that QCOMPARE can print the first entry that differs.
QStringList names(const std::vector<LanguageModelPtr> &languages)
{
    QStringList list;
    for (const LanguageModelPtr &model : languages)
        list << model->name;
    return list;
}

// Makes up the ISO code from the first two letters, so codes are not unique: "Portuguese" and
// "Portuguese (Brazil)" both get "po". That is enough for tests that compare names alone.
std::vector<LanguageModelPtr> languagesNamed(const QStringList &list)
{
    std::vector<LanguageModelPtr> languages;
    for (const QString &name : list)
        languages.push_back(language(name, name.left(2).toLower()));
    return languages;
}

} // namespace

// Qt runs init() and cleanup() around every data row too, so each row starts with a newly opened
// scene and an empty search field.
class LanguageScreenTest : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<VirtualClock> clock;
    std::unique_ptr<TemporaryDefaults> defaults;
    std::unique_ptr<RecordingOpener> opener;
    FakeKeyboardSource keyboard;
    // Declared after the keyboard because members are built in order and destroyed in reverse: the
    // installation goes away before the object it points to. Both live as long as the test object,
    // not for one test.
    ScopedInstall<KeyboardSource> installKeyboard { &keyboard };
    // QPointers, since the widgets are deleted when the scene closes; tests read a null pointer as
    // proof of that.
    QPointer<NavigationController> navigation;
    QPointer<SelectLanguageScreenViewController> screen;

    // A failed QVERIFY returns from this helper alone, not from its caller, which is why init()
    // calls it as the last step.
    void openScreen()
    {
        auto *root = new ViewController;
        navigation = new NavigationController(root);
        navigation->setNavigationBarHidden(true);
        QVERIFY(ViewController::presentFromHost(nullptr, navigation, false));
        QVERIFY(QTest::qWaitForWindowExposed(navigation->window()));
        screen = qobject_cast<SelectLanguageScreenViewController *>(
            SelectLanguageScreenBuilder::build(navigation, opener.get()));
        QVERIFY(screen);
        navigation->present(screen, true);
        // The presentation is animated, and the animation advances on the virtual clock, so half a
        // second is stepped over without waiting for it.
        clock->advance(0.5);
    }

    // A cell of another class is kept as a null entry, so the position in the list stays equal to
    // the row number.
    QList<LanguageTableViewCell *> rows() const
    {
        QList<LanguageTableViewCell *> cells;
        for (int row = 0; row < screen->languageTableView->numberOfRows(0); ++row)
            cells << qobject_cast<LanguageTableViewCell *>(screen->languageTableView->cellForRow({ 0, row }));
        return cells;
    }

    QStringList rowTexts() const
    {
        QStringList texts;
        for (LanguageTableViewCell *cell : rows())
            texts << (cell ? cell->languageLabel->text() : QString("<no cell>"));
        return texts;
    }

    // setText() replaces the whole query and emits textChanged only if the text differs from
    // before. Work that has fallen due is run here, so callers can look at the list at once.
    void search(const QString &text)
    {
        screen->searchTextField->setText(text);
        clock->runDue();
    }

    // Saves a picture only if the environment names a folder, which must already exist; "language"
    // becomes consent-language.png in it. Without the variable it returns before touching the
    // clock, so no test may count on the half second spent here.
    void snapshot(const QString &name)
    {
        const QString folder = qEnvironmentVariable("NIMBRA_CONSENT_SNAPSHOTS");
        if (folder.isEmpty())
            return;
        clock->advance(0.5);
        // The fields' clear buttons fade in on real time (a Qt animation).
        QVERIFY(waitUntil([this] {
            for (QWidget *button : navigation->window()->findChildren<QWidget *>()) {
                // A widget without this property returns an invalid variant and is passed over.
                // Hidden widgets are skipped as well, because one that stays transparent would
                // hold up the wait until it times out.
                const QVariant opacity = button->property("opacity");
                if (opacity.isValid() && button->isVisible() && opacity.toDouble() < 1.0)
                    return false;
            }
            return true;
        }));
        QVERIFY(navigation->window()->grab().save(folder + "/consent-" + name + ".png"));
    }

private slots:
    void initTestCase() { registerBundleFonts(); }

    // The reset comes first so that nothing from the previous test survives, and the defaults and
    // the clock are replaced before the settings are applied and the screen is built.
    void init()
    {
        resetKit();
        defaults = std::make_unique<TemporaryDefaults>();
        clock = std::make_unique<VirtualClock>();
        applyAppSettings({});
        opener = std::make_unique<RecordingOpener>();
        PhraseManager::shared().loadPhrases(QVariantList {
            QVariantMap { { "phrase_id", "2320" }, { "translation", "Select your language" } },
            QVariantMap { { "phrase_id", "2162" }, { "translation", "Search" } },
            QVariantMap { { "phrase_id", "p-fr" }, { "translation", "Französisch" } },
            QVariantMap { { "phrase_id", "p-ar" }, { "translation", "Arabisch" } },
        });
        // Given out of order, so the sorting is visible in the rows. "p-de" has no phrase loaded
        // above, which covers an id that leads to no translation; English, azeri and Español have
        // no id at all.
        supportedLanguages
            = { language("English", "en"), language("Français", "fr", "p-fr"), language("Arabic", "ar", "p-ar"),
                  language("Deutsch", "de", "p-de"), language("azeri", "az"), language("Español", "es") };
        openScreen();
    }

    // Undoes init() in reverse. The windows go first, while the opener and the clock that the
    // screen works with still exist.
    void cleanup()
    {
        closeKitWindows();
        opener.reset();
        clock.reset();
        defaults.reset();
        resetKit();
    }

    // --- The list itself ------------------------------------------------------------

    void languagesAreSortedByName_data()
    {
        QTest::addColumn<QStringList>("given");
        QTest::addColumn<QStringList>("sorted");
        // Plain character order: "E" is 69 and "a" is 97, so "azeri" follows "English", where a
        // sort that ignores case would put it second.
        QTest::newRow("capitals before lower case")
            << QStringList { "English", "Arabic", "azeri" } << QStringList { "Arabic", "English", "azeri" };
        // The Greek word starts with U+0395, which looks like a Latin E but sorts after every
        // Latin letter here, and the Cyrillic one starts with U+0420.
        QTest::newRow("code points, not the locale") << QStringList { "Русский", "Español", "Deutsch", "Ελληνικά" }
                                                     << QStringList { "Deutsch", "Español", "Ελληνικά", "Русский" };
        // The two names agree for ten characters, and then the shorter one goes first.
        QTest::newRow("prefix first") << QStringList { "Portuguese (Brazil)", "Portuguese" }
                                      << QStringList { "Portuguese", "Portuguese (Brazil)" };
        QTest::newRow("empty list") << QStringList {} << QStringList {};
    }

    void languagesAreSortedByName()
    {
        QFETCH(QStringList, given);
        QFETCH(QStringList, sorted);
        QCOMPARE(names(SelectLanguageScreenViewModelImpl::sortedByName(languagesNamed(given))), sorted);
    }

    // The sort has to be stable. Arabic moves to index 0 and the two entries named Chinese follow
    // as given; only their codes can tell them apart.
    void equalNamesKeepTheirOrder()
    {
        const std::vector<LanguageModelPtr> given
            = { language("Chinese", "zh-cn"), language("Arabic", "ar"), language("Chinese", "zh-tw") };
        const std::vector<LanguageModelPtr> sorted = SelectLanguageScreenViewModelImpl::sortedByName(given);
        QCOMPARE(sorted.at(1)->isoCode, QString("zh-cn"));
        QCOMPARE(sorted.at(2)->isoCode, QString("zh-tw"));
    }

    void searchFiltersByName_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("shown");
        QTest::newRow("upper case") << "ENG" << QStringList { "English" };
        QTest::newRow("lower case") << "eng" << QStringList { "English" };
        QTest::newRow("inside the name") << "ab" << QStringList { "Arabic" };
        // Matches at any position and in either case: the capital in "English" and "Español", the
        // small letter in "Deutsch" and "azeri". The result keeps the sorted order.
        QTest::newRow("several") << "e" << QStringList { "Deutsch", "English", "Español", "azeri" };
        // Ignoring case has to work beyond ASCII, since "Ç" must find "ç".
        QTest::newRow("accents") << "ÇAIS" << QStringList { "Français" };
        QTest::newRow("nothing matches") << "xyz" << QStringList {};
        QTest::newRow("cleared") << ""
                                 << QStringList { "Arabic", "Deutsch", "English", "Español", "Français", "azeri" };
    }

    void searchFiltersByName()
    {
        QFETCH(QString, text);
        QFETCH(QStringList, shown);
        // A first query makes the second one count. Without it, the "cleared" row would set an
        // empty text on an empty field and no change would be signalled. It also shows that
        // filtering starts from the full list: "a" removes English, yet "ENG" must bring it back.
        search("a");
        search(text);
        QCOMPARE(names(screen->viewModel->filteredLanguagesList()), shown);
        QCOMPARE(screen->languageTableView->numberOfRows(0), shown.size());
    }

    void rowsShowTheTranslatedName_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<QStringList>("texts");
        const QStringList bare { "Arabic", "Deutsch", "English", "Español", "Français", "azeri" };
        QTest::newRow("en") << "en" << bare;
        // The code is compared without regard to case, and English, like a missing code, adds no
        // translation.
        QTest::newRow("EN") << "EN" << bare;
        QTest::newRow("no code") << "" << bare;
        // The translation is appended in brackets where a phrase exists: "Arabic" with "p-ar"
        // becomes "Arabic (Arabisch)".
        QTest::newRow("de") << "de"
                            << QStringList { "Arabic (Arabisch)", "Deutsch", "English", "Español",
                                   "Français (Französisch)", "azeri" };
    }

    void rowsShowTheTranslatedName()
    {
        QFETCH(QString, code);
        QFETCH(QStringList, texts);
        // The rows were filled in init() before this code was set, so the table has to be reloaded
        // to build their texts again.
        languageCode = code;
        screen->languageTableView->reloadData();
        QCOMPARE(rowTexts(), texts);
        // The select button spans the row and carries the bare name.
        LanguageTableViewCell *first = rows().first();
        QCOMPARE(first->languageSelectButton->text(), QString("Arabic"));
        QCOMPARE(first->widthButton->constant(), double(screen->width()));
    }

    // --- What the opener hears ------------------------------------------------------

    void choosingAfterASearchHandsOverTheShownLanguage()
    {
        // Row 0 is Français in the filtered list but Arabic in the full one, so the tapped index
        // must be looked up in the filtered list.
        search("fra");
        QCOMPARE(rows().size(), 1);
        rows().first()->languageSelectButton->click();
        // Checked before the clock moves: the opener hears of the choice during the click, not
        // after the screen has gone.
        QCOMPARE(opener->chosen, QStringList { "Français" });
        clock->advance(0.5);
        QVERIFY(!screen);
        QCOMPARE(opener->closed, 0);
        QCOMPARE(opener->chosen.size(), 1);
    }

    void tappingARowChoosesToo()
    {
        // Section 0, row 2 of the sorted list: Arabic, Deutsch, English.
        screen->languageTableView->userSelectRow({ 0, 2 });
        clock->advance(0.5);
        QCOMPARE(opener->chosen, QStringList { "English" });
        QCOMPARE(opener->closed, 0);
        QVERIFY(!screen);
    }

    void theCrossClosesWithoutAChoice()
    {
        QCOMPARE(currentScreenId, QString("SelectLanguageScreenViewController"));
        TapGestureRecognizer *cross = screen->crossImage->findChild<TapGestureRecognizer *>();
        QVERIFY(cross);
        cross->fire();
        clock->advance(0.5);
        QVERIFY(!screen);
        QCOMPARE(opener->closed, 1);
        QVERIFY(opener->chosen.isEmpty());
    }

    // The opener may be destroyed while the screen is open. The view model's delegate must then
    // read as null, so that a choice calls nobody.
    void anOpenerThatIsGoneHearsNothing()
    {
        opener.reset();
        QVERIFY(!screen->viewModel->delegate());
        rows().first()->languageSelectButton->click();
        clock->advance(0.5);
        QVERIFY(!screen); // the screen still closes
    }

    void withoutLanguagesOnlyTheCrossLeaves()
    {
        supportedLanguages.clear();
        // The model took its list when the screen opened, so emptying the global changes nothing
        // until it is loaded again.
        screen->viewModel->loadLanguages();
        clock->runDue();
        QCOMPARE(screen->languageTableView->numberOfRows(0), 0);
        screen->viewModel->selectLanguage(0); // nothing to choose
        QVERIFY(opener->chosen.isEmpty());
        screen->crossButtonClickAction();
        clock->advance(0.5);
        QCOMPARE(opener->closed, 1);
    }

    // --- The screen -------------------------------------------------------------------

    void theScreenLooksAsSetUp()
    {
        QCOMPARE(screen->topInstructionLabel->text(), QString("Select your language"));
        QCOMPARE(screen->searchTextField->placeholderText(), QString("Search"));
        QCOMPARE(viewTag(screen->searchTextField), SelectLanguageScreenViewController::SearchFieldTag);
        QCOMPARE(accessibilityIdentifier(screen->searchTextField), QString("languageSearchField"));
        QCOMPARE(rowTexts(), (QStringList { "Arabic", "Deutsch", "English", "Español", "Français", "azeri" }));
        // The list fills the screen under the search field, 60 points above the bottom.
        const QRect list = screen->languageTableView->geometry();
        QVERIFY(list.top() > screen->searchBar->geometry().bottom());
        // QRect::bottom() is the last row inside the rectangle. On a screen 844 high, a list that
        // ends 60 points above the edge has its bottom at 783, and 844 - 1 - 783 = 60.
        QCOMPARE(screen->height() - 1 - list.bottom(), 60);
        snapshot("language");
        search("e");
        // Qt gives the built-in clear action of a line edit this internal object name, and
        // QLineEdit has no public getter for it.
        QAction *clear = screen->searchTextField->findChild<QAction *>(QStringLiteral("_q_qlineeditclearaction"));
        QVERIFY(clear);
        QCOMPARE(clear->property("tintColor").value<QColor>(), QColor("#272462"));
        snapshot("language-search");
    }

    void theListMakesRoomForTheKeyboard()
    {
        // The frame starts at 844 - 336 = 508 and reaches the bottom edge. The space becomes the
        // keyboard's height, 336; it replaces the usual 60 and is not added to it.
        keyboard.show(QRectF(0, 844 - 336, 390, 336));
        QCOMPARE(screen->tableViewBottomSpace->constant(), 336.0);
        QCOMPARE(screen->height() - 1 - screen->languageTableView->geometry().bottom(), 336);
        keyboard.postWithoutUserInfo(true); // no frame: nothing changes
        QCOMPARE(screen->tableViewBottomSpace->constant(), 336.0);
        // The end frame lies wholly below the screen, and the space goes back to 60.
        keyboard.hide(QRectF(0, 844, 390, 336));
        QCOMPARE(screen->tableViewBottomSpace->constant(), 60.0);
    }
};

// The class with Q_OBJECT is defined in a .cpp file, so the code moc generates for it has to be
// included after the definition.
QTEST_MAIN(LanguageScreenTest)
#include "tst_languagescreen.moc"
