#pragma once

#include "PageHideShowListsModel.h"
#include "PageSkipJumpPageModel.h"
#include "QuestionnaireDataModel.h"

#include "NimbraPro/platform/PdfHelper.h"
#include "NimbraPro/platform/PdfRewrite.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

namespace NimbraPro {

// The page-rule bookkeeping of the questionnaire on screen: the hidden questions, skipped
// pages and jumped pages of every page already left, filed under the page's key, so that
// going back to a page brings its rule state back; and the validation flag that the question
// cells read.
//
// The lists belong to one questionnaire scene: the scene's loading empties them, and so does
// the verification teardown, so nothing of one questionnaire or verification reaches the
// next. Main thread only.
class PageRulesManager
{
public:
    static PageRulesManager &shared();

    QList<PageSkipJumpPageModel> skipPagesList;
    QList<PageSkipJumpPageModel> jumpedPagesList;
    QList<PageHideShowListsModel> pageHideShowLists;
    // True while the page on screen has failed validation: the cells show their error texts.
    bool isValidationCheck = false;

    // Files a page's list under its key: every entry with the same key goes, the new entry is
    // appended at the end.
    void addSkippedPages(const QString &pageUniqueKey, const QList<PageSkipJumpMaintainListModel> &list);
    void addJumpedPages(const QString &pageUniqueKey, const QList<PageSkipJumpMaintainListModel> &list);
    void addHiddenQuestions(const QString &pageUniqueKey, const QList<QuestionMaintainListModel> &list);

    // The list filed under a key (the first entry with it), empty when there is none.
    QList<PageSkipJumpMaintainListModel> skippedPages(const QString &pageUniqueKey) const;
    QList<PageSkipJumpMaintainListModel> jumpedPages(const QString &pageUniqueKey) const;
    QList<QuestionMaintainListModel> hiddenQuestions(const QString &pageUniqueKey) const;

    // Empties the three lists and clears the validation flag.
    void reset();

    // Numbers the questions of every page 1, 2, 3... in list order when the page's first
    // question has no "q_id"; a page whose first question has one keeps its questions as
    // they are. Pages without questions and questionnaires without pages pass unchanged.
    static QList<QuestionnaireDataModel> assignQuestionIDs(const QList<QuestionnaireDataModel> &questionnaires);
    static QuestionnaireDataModel assignQuestionIDs(const QuestionnaireDataModel &questionnaire);

    // --- answers for submission -------------------------------------------------------
    // Pure over their arguments, so the submission runs them off the main thread over copies.
    // They return none (with the reason in `error`) when an attached file of the private
    // store cannot be re-written as a PDF: nothing is sent for it rather than an empty file.

    // An attached document the submission could not send: the name the person knows it by,
    // and why.
    struct RefusedAttachment
    {
        QString name;
        PdfRewrite::Verdict verdict = PdfRewrite::Verdict::unreadable;
        // False when it could not be checked just now (no verdict on the document).
        bool decided = true;
    };

    // The most a submission's converted documents hold together, counted as the kit holds them:
    // each document's data URI ("data:application/pdf;base64," and the Base64 of its re-written
    // bytes, held once as Latin-1 bytes and sent as they are). Room for the 100 MB its
    // attachments may have, re-written (about their size, at most 1.07 times over the test
    // documents) and put in Base64 (4/3): 143 MiB. Whatever the PDF helper answers, the
    // conversion holds no more; a document past it is refused.
    static constexpr qint64 MaxSubmissionDocumentBytes = qint64(160) << 20;
    // For tests: another budget for the conversions from now on (0 restores the usual one).
    static void setSubmissionDocumentBudget(qint64 bytes);

    enum class FileKind { video, image, document };
    // By the lower-cased extension: "mov"/"mp4" video, "jpeg"/"jpg"/"png" image, else document.
    static FileKind fileKindForExtension(const QString &extension);

    // The delivered questionnaires, each merged with the first edited one of the same hash
    // (two missing hashes match); delivered ones without an edited counterpart pass as they are.
    // Once `cancelled` is set (whoever waits went), the document being re-written is given up at
    // once and the conversion stops there, undecided.
    static std::optional<QList<QuestionnaireDataModel>> convertAnswersForSubmission(
        const QList<QuestionnaireDataModel> &delivered, const QList<QuestionnaireDataModel> &edited,
        QString *error = nullptr, RefusedAttachment *refused = nullptr, const PdfHelper::CancelFlag &cancelled = {});
    // `delivered` with its pages merged with the first edited page of the same key.
    static std::optional<QuestionnaireDataModel> convertQuestionnaireAnswers(const QuestionnaireDataModel &delivered,
        const QuestionnaireDataModel &edited, QString *error = nullptr, RefusedAttachment *refused = nullptr);
    // `delivered` with each question taken from the first edited question of the same key and
    // its answer put in the service's form: a "select" choice as the first chosen option's
    // hash, other choices as the list of hashes, files of a "file" list as PDF data URLs. A
    // question not on the edited page is sent with its answer emptied ("" or []).
    static std::optional<QuestionnairePageModel> convertPageAnswers(const QuestionnairePageModel &delivered,
        const QuestionnairePageModel &edited, QString *error = nullptr, RefusedAttachment *refused = nullptr);
    // Each entry converted in order (one file read at a time); same length as the input.
    static std::optional<QList<Answer::Text>> convertFileAnswers(
        const QList<Answer::Text> &answers, QString *error = nullptr, RefusedAttachment *refused = nullptr);
    // The replacement of one entry: a document of the private store becomes
    // "data:application/pdf;base64," and its pages re-written by the PDF helper, as Latin-1
    // bytes; every other entry (data URLs, images, texts, files outside the store, which are
    // never opened) has none. False when a store document cannot be re-written (`refused` says
    // which and why). Blocking: workers only.
    static bool convertFileAnswer(const QString &answer, std::optional<QByteArray> &replacement,
        QString *error = nullptr, RefusedAttachment *refused = nullptr);
};

} // namespace NimbraPro
