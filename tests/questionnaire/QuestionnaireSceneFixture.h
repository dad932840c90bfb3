/*
 * Drives the questionnaire view model in tests and turns what it emits into strings a test can
 * compare. A reply in single-quoted JSON is decoded, put on a questionnaire service and handed to
 * the routing fixture; the view model then built on the inherited navigation reports through one
 * callback that appends to `outputs`. The helpers read the current page from the view model or
 * answer a question through its own update call. The service has to be in place before the view
 * model loads, which is the order `load` keeps.
 */
#pragma once

#include "QuestionnaireFixture.h"
#include "core/RoutingFixture.h"

#include "NimbraPro/questionnaire/engine/PageRulesManager.h"
#include "NimbraPro/questionnaire/screen/EDDServiceViewModelImpl.h"

#include <QStringList>
#include <memory>

// The questionnaire view model on the kit's navigation stack, its outputs written as texts
// ("PageChange", "ShowLoader(true)", "ScrollingIndex(3)").
class QuestionnaireSceneFixture : public RoutingFixture
{
public:
    // A current questionnaire service holding `json` (single quotes), and the view model loaded.
    void load(const char *json, bool loadNow = true)
    {
        model = std::make_shared<NimbraPro::EDDAPIDataModel>(
            *NimbraPro::EDDAPIDataModel::fromJson(NimbraPro::Testing::singleQuoted(json)));
        questionnaireService = service(NimbraPro::ServiceType::EDD);
        questionnaireService->EDDDataModel = model;
        // A test may fill `services` before it calls `load`, and its list is then used as it
        // stands. Otherwise the new questionnaire service is the only entry, and so the one at
        // index 0.
        if (services.empty())
            services = { questionnaireService };
        setServices(services, 0);
        makeViewModel();
        if (loadNow)
            viewModel->loadQuestionnaire();
    }

    // Replaces an earlier view model. `outputs` is not cleared, so texts from the previous one
    // stay in front. The callback captures `this`, so the fixture must stay in place while the
    // view model can emit.
    void makeViewModel()
    {
        viewModel = std::make_unique<NimbraPro::EDDServiceViewModelImpl>(
            std::make_unique<NimbraPro::EDDServiceRouter>(navigation));
        viewModel->output = [this](const NimbraPro::EDDServiceOutputValue &value) { outputs << name(value); };
    }

    static QString name(const NimbraPro::EDDServiceOutputValue &value)
    {
        using namespace NimbraPro::EDDServiceOutput;
        return std::visit(
            [](const auto &output) -> QString {
                using T = std::decay_t<decltype(output)>;
                // An alternative without its own branch ends in the last `else` and reads
                // "SubmissionFailed", so a new output type needs a branch here.
                if constexpr (std::is_same_v<T, ShowLoader>)
                    return QString("ShowLoader(%1)").arg(output.value ? "true" : "false");
                else if constexpr (std::is_same_v<T, UserInteraction>)
                    return QString("UserInteraction(%1)").arg(output.value ? "true" : "false");
                else if constexpr (std::is_same_v<T, ScrollingIndex>)
                    return QString("ScrollingIndex(%1)").arg(output.value.row);
                else if constexpr (std::is_same_v<T, ReloadTableView>)
                    return "ReloadTableView";
                else if constexpr (std::is_same_v<T, PageChange>)
                    return "PageChange";
                else if constexpr (std::is_same_v<T, CancelVerification>)
                    return "CancelVerification";
                else if constexpr (std::is_same_v<T, DismissSelf>)
                    return "DismissSelf";
                else if constexpr (std::is_same_v<T, AllFilesAreMoreThanExpected>)
                    return "AllFilesAreMoreThanexpected";
                else if constexpr (std::is_same_v<T, GoToTopTableView>)
                    return "GotoTopTableview";
                else
                    return "SubmissionFailed";
            },
            value);
    }

    // "questionnaire hash/page key" of the page on screen, "none" without one.
    QString position() const
    {
        const auto &page = viewModel->currentQuestionnairePage();
        const auto &questionnaire = viewModel->currentQuestionnaireObject();
        if (!page || !questionnaire)
            return "none";
        // A missing hash shows as "?", so page p1 then reads "?/p1".
        return questionnaire->questionnaireHash.value_or("?") + "/" + page->pageUniqueKey.value_or("?");
    }

    QStringList visibleKeys() const
    {
        QStringList keys;
        for (const NimbraPro::QuestionModel &question :
            viewModel->questionsList().value_or(QList<NimbraPro::QuestionModel>()))
            keys << question.uniqueKey.value_or("?");
        return keys;
    }

    // The visible question with that key, answered by typing.
    void type(const QString &key, const QString &text)
    {
        // Loops by value: the answer goes on a copy and reaches the view model only through
        // `updateAnswer`.
        for (NimbraPro::QuestionModel question :
            viewModel->questionsList().value_or(QList<NimbraPro::QuestionModel>())) {
            if (question.uniqueKey != key)
                continue;
            question.answer = NimbraPro::Answer::string(text);
            question.isValidAnswer = true;
            viewModel->updateAnswer(question, true, true);
            return;
        }
        // QFAIL leaves only this helper; the calling test is marked failed but runs on.
        QFAIL(qPrintable("no visible question " + key));
    }

    std::vector<NimbraPro::ServiceModelPtr> services;
    NimbraPro::ServiceModelPtr questionnaireService;
    std::shared_ptr<NimbraPro::EDDAPIDataModel> model;
    std::unique_ptr<NimbraPro::EDDServiceViewModelImpl> viewModel;
    QStringList outputs;
};
