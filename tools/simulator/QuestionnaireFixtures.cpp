/*
 * Holds questionnaire replies as a service would send them, and derives variants from them. One
 * long literal is the base: it is returned as it is, thinned out for the time after the identity
 * check, or translated member by member into Arabic. Other functions build replies from scratch:
 * malformed ones with the message expected for them, random ones from a seed, and one for choice
 * and file questions. The functions return bytes ready to be sent as a body, and the tables and
 * pictures they share are built once on first use.
 */
#include "QuestionnaireFixtures.h"

#include <QBuffer>
#include <QColor>
#include <QHash>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPainter>
#include <QRandomGenerator>
#include <QSet>
#include <QStringList>

namespace NimbraPro::Sim::QuestionnaireFixtures {

namespace {

// Two questionnaires, of four pages and two, that mix the forms a reader must cope with. Rules
// join conditions with "&&", "||", "AND", "OR", "or", "And" and "XOR", with an empty text or with
// no joiner. Expected answers come as a text, a list of named objects or an empty list. One rule
// type is written "Hide" and has no conditions, and the last page of the first questionnaire has
// no "page_rules" member. Changing a text here also means changing its key in the Arabic table, or
// it stays English there.
const char realistic[] = R"({
  "error": false,
  "message": "Questionnaire found",
  "data": {
    "message": "",
    "kyi_request": 48213,
    "version": "3",
    "error_status": false,
    "data": [
      {
        "questionnaire_hash": "5d41402abc4b2a76b9719d911017c592",
        "questionnaire_title": "Source of funds",
        "description": "<p>Tell us <b>where your money comes from</b>.</p>",
        "at_least_one_question": true,
        "weightage": "40",
        "pages": [
          {
            "page_title": "About you",
            "page_index": 1,
            "page_unique_key": "p-about",
            "page_hash_id": "c4ca4238a0b923820dcc509a6f75849b",
            "page_rules": [
              {
                "page": "About you", "rule_type": "hide", "page_unique_key": "p-about", "show_inner_rule": false,
                "questions": [
                  {"name": "Employment", "type": "radio", "operator": "==", "condition": "&&", "unique_key": "employment",
                   "showquestion": true, "options_exist": true, "expected_answer": "Unemployed", "condition_disabled": false}
                ],
                "showHideQuestions": [{"name": "Employer", "unique_key": "employer_name"}]
              },
              {
                "page": "About you", "rule_type": "show", "page_unique_key": "p-about",
                "questions": [
                  {"operator": "!=", "condition": "&&", "unique_key": "employment", "expected_answer": "Unemployed"},
                  {"operator": "!=", "condition": "", "unique_key": "age", "expected_answer": ""}
                ],
                "showHideQuestions": [{"name": "Yearly income", "unique_key": "income"}]
              },
              {
                "page": "About you", "rule_type": "skip", "page_unique_key": "p-about",
                "questions": [
                  {"operator": "==", "condition": "||", "unique_key": "employment", "expected_answer": "Employed"},
                  {"operator": "==", "unique_key": "employment", "expected_answer": "Unemployed"}
                ],
                "skip_pages": [{"page_title": "Your business", "page_unique_key": "p-business"}]
              },
              {
                "page": "About you", "rule_type": "jump", "page_unique_key": "p-about",
                "questions": [
                  {"operator": "==", "condition": "AND", "unique_key": "employment", "expected_answer": "Unemployed"},
                  {"operator": "==", "condition": "OR", "unique_key": "age", "expected_answer": "17"},
                  {"operator": "==", "unique_key": "age", "expected_answer": "16"}
                ],
                "jump_to_unique_key": "p-declaration"
              }
            ],
            "questions": [
              {"question_name": "Before you start", "unique_key": "intro", "question_type": "text", "is_heading": true,
               "question_hash_id": "a87ff679a2f3e71d9181a67b7542122c", "is_required": false,
               "description": "<p>This takes about <i>five minutes</i>.</p>"},
              {"question_name": "Full name", "unique_key": "full_name", "question_type": "text", "is_kyc": true,
               "implemented_button_style": false, "question_hash_id": "e4da3b7fbbce2345d7772b0674a318d5",
               "is_required": true, "description": "<p>As on your <b>identity document</b>.</p>", "is_heading": false},
              {"question_name": "E-mail address", "unique_key": "email", "question_type": "email",
               "question_hash_id": "1679091c5a880faf6fb5e6087eb1b2dc", "is_required": true},
              {"question_name": "Age", "unique_key": "age", "question_type": "number",
               "question_hash_id": "8f14e45fceea167a5a36dedd4bea2543", "is_required": true},
              {"question_name": "Yearly income", "unique_key": "income", "question_type": "float",
               "question_hash_id": "c9f0f895fb98ab9159f51fd0297e236d", "is_required": false,
               "description": "<p>In <abbr>EUR</abbr>, before tax.</p>"},
              {"question_name": "Date of birth", "unique_key": "birth_date", "question_type": "datetime",
               "question_hash_id": "45c48cce2e2d7fbdea1afc51c7c6ad26", "is_required": true},
              {"question_name": "Employment", "unique_key": "employment", "question_type": "radio",
               "question_hash_id": "d3d9446802a44259755d38e6d163e820", "is_required": true,
               "options": [
                 {"name": "Employed", "value": "employed", "option_hash_id": "opt-emp-1", "created_at": "2024-03-01 10:00:00"},
                 {"name": "Self-employed", "value": "self", "option_hash_id": "opt-emp-2", "created_at": "2024-03-01 10:00:00"},
                 {"name": "Unemployed", "value": "none", "option_hash_id": "opt-emp-3", "created_at": "2024-03-01 10:00:00"}
               ]},
              {"question_name": "Employer", "unique_key": "employer_name", "question_type": "text",
               "question_hash_id": "6512bd43d9caa6e02c990b0a82652dca", "is_required": false,
               "description": "<p>The company named at the top of your payslip.</p>",
               "description_image_url": "https://cdn.example.invalid/employer.png"}
            ]
          },
          {
            "page_title": "Your business",
            "page_index": 2,
            "page_unique_key": "p-business",
            "page_hash_id": "c81e728d9d4c2f636f067f89cc14862c",
            "page_rules": [
              {
                "rule_type": "hide",
                "questions": [
                  {"operator": "==", "condition": "or", "unique_key": "sector", "expected_answer": [{"name": "Gambling"}]},
                  {"operator": "==", "unique_key": "sector", "expected_answer": [{"name": "Crypto"}]}
                ],
                "showHideQuestions": [{"unique_key": "turnover"}]
              },
              {
                "rule_type": "show",
                "questions": [
                  {"operator": "==", "condition": "And", "unique_key": "activities",
                   "expected_answer": [{"name": "Import", "id": 4}, {"name": "Export"}]},
                  {"operator": "!=", "unique_key": "notes", "expected_answer": ""}
                ],
                "showHideQuestions": [{"unique_key": "customs_number"}]
              },
              {
                "rule_type": "hide",
                "questions": [
                  {"operator": "==", "condition": "XOR", "unique_key": "sector", "expected_answer": "Retail"},
                  {"operator": "==", "unique_key": "activities", "expected_answer": "Import"}
                ],
                "showHideQuestions": [{"unique_key": "notes"}]
              },
              {"rule_type": "Hide", "questions": [], "showHideQuestions": [{"unique_key": "sector"}]}
            ],
            "questions": [
              {"question_name": "Sector", "unique_key": "sector", "question_type": "select",
               "question_hash_id": "aab3238922bcc25a6f606eb525ffdc56", "is_required": true,
               "options": [
                 {"name": "Retail", "option_hash_id": "opt-sec-1"},
                 {"name": "Gambling", "option_hash_id": "opt-sec-2"},
                 {"name": "Crypto", "option_hash_id": "opt-sec-3"}
               ]},
              {"question_name": "Activities", "unique_key": "activities", "question_type": "multi_select",
               "question_hash_id": "9bf31c7ff062936a96d3c8bd1f8f2ff3", "is_required": false,
               "options": [
                 {"name": "Import", "option_hash_id": "opt-act-1"},
                 {"name": "Export", "option_hash_id": "opt-act-2"},
                 {"name": "Wholesale", "option_hash_id": "opt-act-3"}
               ]},
              {"question_name": "Yearly turnover", "unique_key": "turnover", "question_type": "range",
               "question_hash_id": "c74d97b01eae257e44aa9d5bade97baf", "is_required": true,
               "start_range": 0, "end_range": 1000000},
              {"question_name": "Customs number", "unique_key": "customs_number", "question_type": "text",
               "question_hash_id": "70efdf2ec9b086079795c442636b55fb", "is_required": false},
              {"question_name": "Notes", "unique_key": "notes", "question_type": "textarea",
               "question_hash_id": "6f4922f45568161a8cdf4ad2299f6d23", "is_required": false,
               "description": "<ul><li>Anything we should know</li></ul>"}
            ]
          },
          {
            "page_title": "Your wealth",
            "page_index": 3,
            "page_unique_key": "p-wealth",
            "page_hash_id": "eccbc87e4b5ce2fe28308fd9f2a7baf3",
            "page_rules": [],
            "questions": [
              {"question_name": "Country of residence", "unique_key": "residence", "question_type": "countries_list",
               "question_hash_id": "1f0e3dad99908345f7439f8ffabdffc4", "is_required": true},
              {"question_name": "Bank statements", "unique_key": "statements", "question_type": "file",
               "question_hash_id": "98f13708210194c475687be6106a3b84", "is_required": true, "upload_max_file": 3,
               "description": "<p>PDF or images, <b>last three months</b>.</p>",
               "description_image": "https://cdn.example.invalid/statement.png"},
              {"question_name": "Other sources", "unique_key": "other_sources", "question_type": "textarea",
               "question_hash_id": "3c59dc048e8850243be8079a5c74d079", "is_required": false}
            ]
          },
          {
            "page_title": "Declaration",
            "page_index": 4,
            "page_unique_key": "p-declaration",
            "page_hash_id": "a87ff679a2f3e71d9181a67b7542122c",
            "questions": [
              {"question_name": "I confirm the answers are true", "unique_key": "confirm", "question_type": "radio",
               "question_hash_id": "b6d767d2f8ed5d21a44b0e5886680cb9", "is_required": true,
               "options": [{"name": "Yes", "value": "1", "option_hash_id": "opt-yes"}]}
            ]
          }
        ]
      },
      {
        "questionnaire_hash": "7fc56270e7a70fa81a5935b72eacbe29",
        "questionnaire_title": "Politically exposed persons",
        "description": "<p>About <b>public functions</b>.</p>",
        "at_least_one_question": false,
        "weightage": "60",
        "pages": [
          {
            "page_title": "Public functions",
            "page_index": 1,
            "page_unique_key": "pep-1",
            "page_hash_id": "37693cfc748049e45d87b8c7d8b9aacd",
            "page_rules": [
              {
                "rule_type": "show",
                "questions": [
                  {"operator": "==", "unique_key": "is_pep", "expected_answer": [{"name": "Yes"}], "condition_disabled": true}
                ],
                "showHideQuestions": [{"unique_key": "pep_role"}, {"unique_key": "pep_since"}]
              },
              {
                "rule_type": "skip",
                "questions": [
                  {"operator": "==", "condition": "||", "unique_key": "is_pep", "expected_answer": "No"},
                  {"operator": "==", "unique_key": "is_pep", "expected_answer": []}
                ],
                "skip_pages": [{"page_unique_key": "pep-2"}]
              }
            ],
            "questions": [
              {"question_name": "Do you hold a public function?", "unique_key": "is_pep", "question_type": "radio",
               "question_hash_id": "1ff1de774005f8da13f42943881c655f", "is_required": true,
               "options": [{"name": "Yes", "option_hash_id": "opt-pep-y"}, {"name": "No", "option_hash_id": "opt-pep-n"}],
               "answer": "No", "is_valid_answer": true},
              {"question_name": "Role", "unique_key": "pep_role", "question_type": "multi_select",
               "question_hash_id": "8e296a067a37563370ded05f5a3bf3ec", "is_required": false,
               "options": [{"name": "Minister", "option_hash_id": "opt-r-1"}, {"name": "Judge", "option_hash_id": "opt-r-2"}],
               "selected_options": [{"name": "Judge", "option_hash_id": "opt-r-2"}],
               "answer": ["opt-r-2"]},
              {"question_name": "Since", "unique_key": "pep_since", "question_type": "datetime",
               "question_hash_id": "4e732ced3463d06de0ca9a15b6153677", "is_required": false},
              {"question_name": "Signature pad", "unique_key": "signature", "question_type": "signature",
               "question_hash_id": "02e74f10e0327ad868d138f2b4fdd6f0", "is_required": false}
            ]
          },
          {
            "page_title": "Relatives",
            "page_index": 2,
            "page_unique_key": "pep-2",
            "page_hash_id": "33e75ff09dd601bbe69f351039152189",
            "page_rules": [],
            "questions": [
              {"question_name": "Relatives in public functions", "unique_key": "relatives", "question_type": "textarea",
               "question_hash_id": "6ea9ab1baa0efb9e19094440c317e21b", "is_required": false}
            ]
          }
        ]
      }
    ]
  }
})";

// Pastes `members` unchecked into the single question of a minimal reply, so broken JSON can be
// passed on purpose. For "q_id": 1.5 the innermost part becomes {"questions": [{"q_id": 1.5}]},
// and the tail closes the brackets opened before it.
QByteArray question(const char *members)
{
    return QByteArray(R"({"error": false, "data": {"data": [{"pages": [{"questions": [{)") + members + R"(}]}]}]}})";
}

// Does the same for one rule condition: `expected` becomes the value of "expected_answer", so it
// must bring its own quotes or brackets, as in ["a", "b"]. The page has a rule but no questions,
// which keeps the expected answer as the part under test.
QByteArray condition(const char *expected)
{
    return QByteArray(R"({"data": {"data": [{"pages": [{"page_rules": [{"rule_type": "hide", "questions": [)"
                      R"({"operator": "==", "unique_key": "a", "expected_answer": )")
        + expected + R"(}]}]}]}]}})";
}

// The realistic questionnaires' texts in Arabic, by their English text.
const QHash<QString, QString> &arabicQuestionnaireTexts()
{
    // Built on the first call and shared afterwards. A key has to equal the English text to the
    // letter, markup included, because the lookup is exact: "<p>About <b>public
    // functions</b>.</p>" is found as a whole and not by its words.
    static const QHash<QString, QString> texts {
        { "Questionnaire found", "تم العثور على الاستبيان" },
        { "Source of funds", "مصدر الأموال" },
        { "<p>Tell us <b>where your money comes from</b>.</p>", "<p>أخبرنا <b>من أين تأتي أموالك</b>.</p>" },
        { "About you", "معلومات عنك" },
        { "Before you start", "قبل أن تبدأ" },
        { "<p>This takes about <i>five minutes</i>.</p>", "<p>يستغرق هذا نحو <i>خمس دقائق</i>.</p>" },
        { "Full name", "الاسم الكامل" },
        { "<p>As on your <b>identity document</b>.</p>", "<p>كما في <b>وثيقة هويتك</b>.</p>" },
        { "E-mail address", "البريد الإلكتروني" },
        { "Age", "العمر" },
        { "Yearly income", "الدخل السنوي" },
        { "<p>In <abbr>EUR</abbr>, before tax.</p>", "<p>باليورو (<abbr>EUR</abbr>)، قبل الضريبة.</p>" },
        { "Date of birth", "تاريخ الميلاد" },
        { "Employment", "الوضع الوظيفي" },
        { "Employed", "موظف" },
        { "Self-employed", "أعمل لحسابي الخاص" },
        { "Unemployed", "بلا عمل" },
        { "Employer", "جهة العمل" },
        { "<p>The company named at the top of your payslip.</p>", "<p>الشركة المذكورة أعلى قسيمة راتبك.</p>" },
        { "Your business", "نشاطك التجاري" },
        { "Sector", "القطاع" },
        { "Retail", "تجارة التجزئة" },
        { "Gambling", "المقامرة" },
        { "Crypto", "العملات المشفرة" },
        { "Activities", "الأنشطة" },
        { "Import", "الاستيراد" },
        { "Export", "التصدير" },
        { "Wholesale", "تجارة الجملة" },
        { "Yearly turnover", "رقم الأعمال السنوي" },
        { "Customs number", "الرقم الجمركي" },
        { "Notes", "ملاحظات" },
        { "<ul><li>Anything we should know</li></ul>", "<ul><li>أي شيء ينبغي أن نعرفه</li></ul>" },
        { "Your wealth", "ثروتك" },
        { "Country of residence", "بلد الإقامة" },
        { "Bank statements", "كشوف الحساب المصرفي" },
        { "<p>PDF or images, <b>last three months</b>.</p>", "<p>ملفات PDF أو صور، <b>آخر ثلاثة أشهر</b>.</p>" },
        { "Other sources", "مصادر أخرى" },
        { "Declaration", "الإقرار" },
        { "I confirm the answers are true", "أقر بأن الإجابات صحيحة" },
        { "Yes", "نعم" },
        { "No", "لا" },
        { "Politically exposed persons", "الأشخاص المعرّضون سياسيًا" },
        { "<p>About <b>public functions</b>.</p>", "<p>عن <b>الوظائف العامة</b>.</p>" },
        { "Public functions", "الوظائف العامة" },
        { "Do you hold a public function?", "هل تشغل وظيفة عامة؟" },
        { "Role", "المنصب" },
        { "Minister", "وزير" },
        { "Judge", "قاضٍ" },
        { "Since", "منذ" },
        { "Signature pad", "لوحة التوقيع" },
        { "Relatives", "الأقارب" },
        { "Relatives in public functions", "أقارب يشغلون وظائف عامة" },
    };
    return texts;
}

// The members whose texts a person reads. Rules and answers name options and pages by their
// texts, so they change with them and keep matching.
bool isReadQuestionnaireText(const QString &key)
{
    // Keys, hashes, types and option values are absent here, so the links between rules, questions
    // and options survive translation. "page" is in the set because a rule repeats the title of
    // its page there.
    static const QSet<QString> keys { "message", "questionnaire_title", "description", "page_title", "page",
        "question_name", "name", "expected_answer", "answer" };
    return keys.contains(key);
}

// Walks the JSON recursively and returns a changed copy. `key` is the name of the member that
// holds the value, and it decides whether a text is translated. List entries inherit the key of
// their list, while object members bring their own: in "expected_answer": [{"name": "Gambling"}]
// the text is judged by "name".
QJsonValue translatedQuestionnaireValue(
    const QJsonValue &value, const QString &key, const QHash<QString, QString> &texts)
{
    // A text that isn't in the table comes back unchanged, because it is also the default of the
    // lookup. The answer "opt-r-2" is such a case: its member is one that gets translated, but a
    // hash has no entry.
    if (value.isString())
        return isReadQuestionnaireText(key) ? QJsonValue(texts.value(value.toString(), value.toString())) : value;
    if (value.isArray()) {
        // toArray gives a copy, so the entries are replaced in it and the copy is returned;
        // `value` itself stays as it was.
        QJsonArray items = value.toArray();
        for (qsizetype index = 0; index < items.size(); ++index)
            items.replace(index, translatedQuestionnaireValue(items.at(index), key, texts));
        return items;
    }
    if (value.isObject()) {
        QJsonObject object = value.toObject();
        // Assigning through it.value() writes into the local object. The keys stay the same, so
        // the loop's iterators remain valid.
        for (auto it = object.begin(); it != object.end(); ++it)
            it.value() = translatedQuestionnaireValue(it.value(), it.key(), texts);
        return object;
    }
    // Numbers, Booleans and null hold no text and pass through.
    return value;
}

} // namespace

// The result owns its bytes, so a caller may alter it without touching the literal.
QByteArray realisticReply()
{
    return QByteArray(realistic);
}

// Parses the realistic reply anew on each call and leaves out the questions whose "unique_key" is
// in the list. "About you" goes from eight questions to six, and the other pages keep theirs. The
// rules are copied unchanged, and still hold because none of them refers to the two removed keys.
QByteArray postKycReply()
{
    // The identity document has given the name and the date of birth by now.
    static const QStringList answeredByTheDocument { QStringLiteral("full_name"), QStringLiteral("birth_date") };
    QJsonObject reply = QJsonDocument::fromJson(realistic).object();
    QJsonObject data = reply.value(QStringLiteral("data")).toObject();
    QJsonArray questionnaires = data.value(QStringLiteral("data")).toArray();
    // The Qt JSON getters return copies, so a change has to be carried back outwards step by step:
    // the page into its list, the list into the questionnaire, the questionnaire into its list,
    // and then both "data" levels. If one of these steps is missed, the questions are back in the
    // result.
    for (qsizetype index = 0; index < questionnaires.size(); ++index) {
        QJsonObject questionnaire = questionnaires.at(index).toObject();
        QJsonArray pages = questionnaire.value(QStringLiteral("pages")).toArray();
        for (qsizetype pageIndex = 0; pageIndex < pages.size(); ++pageIndex) {
            QJsonObject page = pages.at(pageIndex).toObject();
            // A new list is filled with the questions that stay, which avoids removing entries
            // from a list while looping over it. A page left without questions would still be
            // kept, with an empty list.
            QJsonArray kept;
            for (const QJsonValue &question : page.value(QStringLiteral("questions")).toArray()) {
                if (!answeredByTheDocument.contains(question.toObject().value(QStringLiteral("unique_key")).toString()))
                    kept.append(question);
            }
            page.insert(QStringLiteral("questions"), kept);
            pages.replace(pageIndex, page);
        }
        questionnaire.insert(QStringLiteral("pages"), pages);
        questionnaires.replace(index, questionnaire);
    }
    data.insert(QStringLiteral("data"), questionnaires);
    reply.insert(QStringLiteral("data"), data);
    // The output is compact and its members are sorted by key, as QJsonObject stores them, so it
    // can't be compared byte for byte with the literal even where nothing was removed.
    return QJsonDocument(reply).toJson(QJsonDocument::Compact);
}

// Translates for "ar" in upper or lower case. Another code, including a longer one such as
// "ar-EG", returns the reply byte for byte.
QByteArray localisedReply(const QByteArray &reply, const QString &language)
{
    if (language.compare(QLatin1String("ar"), Qt::CaseInsensitive) != 0)
        return reply;
    const QJsonDocument document = QJsonDocument::fromJson(reply);
    // A body that doesn't parse, or whose top level is a list, is returned as it came, so the
    // malformed replies can go through here without changing.
    if (!document.isObject())
        return reply;
    // The root object belongs to no member and has no key to pass on. That makes no difference,
    // since its members are judged by their own names.
    const QJsonValue translated
        = translatedQuestionnaireValue(document.object(), QString(), arabicQuestionnaireTexts());
    return QJsonDocument(translated.toObject()).toJson(QJsonDocument::Compact);
}

// Lists replies that a strict reader has to refuse, with a label to tell them apart and the
// message text that goes with each. A reply has one fault and is otherwise as small as it can be,
// apart from the one cut out of the realistic literal, so a failure points at a single rule.
QList<StrictnessFailure> strictnessFailures()
{
    // This is just the opening of a message. The type named after it differs from case to case, so
    // a comparison with these entries has to be by prefix and not by equality.
    const QString kind = QStringLiteral("Expected ");
    // An answer may be a text or a list of texts, so a number, an object, or a list with one entry
    // of another kind gets this fuller message.
    const QString answer = QStringLiteral("Expected String or [String]");
    // An expected answer may be a text or a list of objects with a "name". A list of texts is
    // refused here although it would be valid as an answer. The underscore is needed because
    // "union" is a C++ keyword.
    const QString union_ = QStringLiteral("Wrong type for ExpectedAnswerUnion");
    // Meant for bodies that fail before types matter: an HTML page, a truncated reply, misspelt
    // literals, text after the end and an empty body.
    const QString json = QStringLiteral("The reply is not valid JSON");
    // Some values sit right at a limit. 9223372036854775808 is one more than the largest signed
    // 64-bit integer, so it is a valid JSON number that doesn't fit. A list or null as the whole
    // reply is valid JSON too, and so belongs to the type errors. The first 1000 bytes of the
    // realistic reply end with brackets still open. In the last entry the byte C3 announces a
    // two-byte UTF-8 character, but 28 is a plain "(" and can't complete it.
    return {
        { "text field given a number", question(R"("question_name": 5)"), kind },
        { "Boolean given 1", question(R"("is_required": 1)"), kind },
        { "Boolean given the text true", question(R"("is_required": "true")"), kind },
        { "integer given 1.5", question(R"("q_id": 1.5)"), kind },
        { "integer given digits as text", question(R"("q_id": "1")"), kind },
        { "integer beyond 64 bits", question(R"("start_range": 9223372036854775808)"), kind },
        { "answer given a number", question(R"("answer": 5)"), answer },
        { "answer given an object", question(R"("answer": {"text": "x"})"), answer },
        { "answer list holding a number", question(R"("answer": ["a", 2])"), answer },
        { "answer list holding null", question(R"("answer": ["a", null])"), answer },
        { "null in the options", question(R"("options": [{"name": "a"}, null])"), kind },
        { "option given as text", question(R"("options": ["a"])"), kind },
        { "expected answer as a list of texts", condition(R"(["a", "b"])"), union_ },
        { "expected answer as a number", condition("3"), union_ },
        { "expected answer mixing objects and texts", condition(R"([{"name": "a"}, "b"])"), union_ },
        { "expected element name given a number", condition(R"([{"name": 1}])"), union_ },
        { "version given a number", R"({"error": false, "data": {"version": 3, "data": []}})", kind },
        { "error flag given the text false", R"({"error": "false"})", kind },
        { "pages holding a text", R"({"data": {"data": [{"pages": ["p-1"]}]}})", kind },
        { "questionnaires given an object", R"({"data": {"data": {"pages": []}}})", kind },
        { "reply is a list", "[]", kind },
        { "reply is null", "null", kind },
        { "not JSON at all", "<html>Service unavailable</html>", json },
        { "cut short", QByteArray(realistic).left(1000), json },
        { "broken literal", R"({"error": tru})", json },
        { "broken null in an answer", question(R"("answer": nul)"), json },
        { "member without a value", R"({"error": })", json },
        { "trailing text", R"({"error": false} x)", json },
        { "empty body", "", json },
        { "invalid UTF-8", QByteArray("{\"message\": \"\xC3\x28\"}"), QStringLiteral("The reply is not valid UTF-8") },
    };
}

// Builds one questionnaire from the given counts. All randomness comes from a single generator, so
// equal arguments give equal bytes. This depends on the order of the draws: adding, removing or
// moving one changes the values that come after it for the same seed. The braced lists are part of
// that order, since C++ evaluates them from left to right.
QByteArray generatedReply(quint32 seed, int questionCount, int pageCount, int rulesPerPage)
{
    QRandomGenerator random(seed);
    static const QStringList types { "text", "float", "number", "email", "select", "radio", "range", "datetime",
        "textarea", "multi_select", "countries_list", "file" };
    // The spellings differ in case and form on purpose, so that a reader of the rules meets
    // symbols and words alike.
    static const QStringList joiners { "&&", "||", "AND", "OR", "and", "Or" };
    static const QStringList ruleTypes { "hide", "show", "skip", "jump" };
    // Takes 64 random bits as hexadecimal and pads to 16 digits, so a small value such as abc
    // becomes 0000000000000abc. The generator is captured by reference because each call must move
    // it on; with a copy the hashes would repeat.
    const auto hash = [&random] { return QString::number(random.generate64(), 16).rightJustified(16, u'0'); };

    // Zero or negative counts become 1, since the split below divides by this number.
    pageCount = std::max(1, pageCount);
    QJsonArray pages;
    int made = 0;
    for (int pageIndex = 0; pageIndex < pageCount; ++pageIndex) {
        // Shares the questions out evenly and gives the remainder to the first pages. Ten
        // questions on four pages make 10 / 4 = 2 for each and 10 % 4 = 2 left over, so the pages
        // hold 3, 3, 2 and 2.
        const int onPage = questionCount / pageCount + (pageIndex < questionCount % pageCount ? 1 : 0);
        QJsonArray questions;
        // Holds the keys of this page alone, so the rules made below refer to questions on their
        // own page.
        QStringList keys;
        // `made` isn't reset between pages, which keeps the keys unique in the whole
        // questionnaire: with three questions on the first page, the second page begins at "q3".
        for (int index = 0; index < onPage; ++index, ++made) {
            // bounded(n) gives 0 to n - 1, so the result is a valid index into the list.
            const QString type = types.at(random.bounded(int(types.size())));
            const QString key = QStringLiteral("q%1").arg(made);
            keys.append(key);
            QJsonObject question { { "question_name", QStringLiteral("Question %1").arg(made) }, { "unique_key", key },
                { "question_type", type }, { "question_hash_id", hash() }, { "is_required", random.bounded(2) == 0 },
                { "is_kyc", false },
                { "description", QStringLiteral("<p>Details for <b>question %1</b>.</p>").arg(made) } };
            // The three choice types get four options, "Option 0" to "Option 3". Answers and rule
            // conditions below draw from the same names, so a condition can really match.
            if (type == "select" || type == "radio" || type == "multi_select") {
                QJsonArray options;
                for (int option = 0; option < 4; ++option) {
                    options.append(QJsonObject { { "name", QStringLiteral("Option %1").arg(option) },
                        { "value", QString::number(option) }, { "option_hash_id", hash() },
                        { "created_at", "2024-03-01 10:00:00" } });
                }
                question.insert("options", options);
            }
            if (type == "range") {
                question.insert("start_range", 0);
                // The end lies between 100 and 1099, which keeps it above the start of 0.
                question.insert("end_range", 100 + random.bounded(1000));
            }
            // Gives a limit of one to five files.
            if (type == "file")
                question.insert("upload_max_file", 1 + random.bounded(5));
            // About one question in three arrives already answered, whatever its type. A
            // "multi_select" gets a fixed list of two names and takes no further draw, while the
            // other types get a single text with a random option number.
            if (random.bounded(3) == 0) {
                question.insert("answer",
                    type == "multi_select" ? QJsonValue(QJsonArray { "Option 1", "Option 2" })
                                           : QJsonValue(QStringLiteral("Option %1").arg(random.bounded(4))));
            }
            questions.append(question);
        }
        QJsonArray rules;
        // A page has no questions when there are more pages than questions: two questions on three
        // pages leave the third one empty. Its rules are skipped, as there would be no key to
        // choose and keys.at would be out of range.
        for (int rule = 0; rule < rulesPerPage && !keys.isEmpty(); ++rule) {
            const QString type = ruleTypes.at(random.bounded(int(ruleTypes.size())));
            QJsonArray conditions;
            // One to three conditions for each rule.
            const int conditionCount = 1 + random.bounded(3);
            for (int index = 0; index < conditionCount; ++index) {
                // The last condition of a rule has a joiner too, although nothing follows it. The
                // key may be drawn more than once, so conditions of one rule can repeat or
                // contradict each other.
                QJsonObject condition { { "operator", random.bounded(2) == 0 ? "==" : "!=" },
                    { "unique_key", keys.at(random.bounded(int(keys.size()))) },
                    { "condition", joiners.at(random.bounded(int(joiners.size()))) } };
                // Half of the conditions expect a plain text and the others a list with one named
                // object, the two forms that the realistic reply uses as well.
                if (random.bounded(2) == 0)
                    condition.insert("expected_answer", QStringLiteral("Option %1").arg(random.bounded(4)));
                else
                    condition.insert("expected_answer", QJsonArray { QJsonObject { { "name", "Option 1" } } });
                conditions.append(condition);
            }
            QJsonObject object { { "rule_type", type }, { "questions", conditions } };
            // Points one to three pages ahead but not past the last page. With four pages, index 1
            // gives 2, 3 or 4, and the 4 becomes 3. On the last page the target is that page
            // itself. The draw is made for hide and show rules too, although they don't use it.
            const int target = std::min(pageCount - 1, pageIndex + 1 + random.bounded(3));
            if (type == "hide" || type == "show") {
                // The question to hide or show is chosen freely from the page, so it may be one
                // that the rule's own conditions ask about.
                object.insert("showHideQuestions",
                    QJsonArray { QJsonObject { { "unique_key", keys.at(random.bounded(int(keys.size()))) } } });
            } else if (type == "skip") {
                object.insert("skip_pages",
                    QJsonArray { QJsonObject { { "page_unique_key", QStringLiteral("page-%1").arg(target) } } });
            } else {
                object.insert("jump_to_unique_key", QStringLiteral("page-%1").arg(target));
            }
            rules.append(object);
        }
        // The page key counts from 0 while the title and "page_index" count from 1: the first page
        // is "page-0", titled "Page 1". The targets of skip and jump rules are made from the same
        // zero-based number, so they name pages that exist.
        pages.append(QJsonObject { { "page_title", QStringLiteral("Page %1").arg(pageIndex + 1) },
            { "page_index", pageIndex + 1 }, { "page_unique_key", QStringLiteral("page-%1").arg(pageIndex) },
            { "page_hash_id", hash() }, { "page_rules", rules }, { "questions", questions } });
    }
    // The same nesting as the realistic reply, with the list of questionnaires in the inner
    // "data". There is one questionnaire, which holds the generated pages.
    const QJsonObject reply { { "error", false }, { "message", "" },
        { "data",
            QJsonObject { { "message", "" }, { "kyi_request", 1 }, { "version", "3" }, { "error_status", false },
                { "data",
                    QJsonArray { QJsonObject { { "questionnaire_hash", hash() }, { "questionnaire_title", "Generated" },
                        { "weightage", "100" }, { "pages", pages } } } } } } };
    return QJsonDocument(reply).toJson(QJsonDocument::Compact);
}

// The picture is drawn and encoded on the first call, and later calls return the stored bytes of
// one direction or the other.
QByteArray descriptionImage(const QString &language)
{
    // A payslip without words, so it reads in every language: the employer's line at its top
    // (a building and a name) is marked, the pay lines and the total below are grey. Right to
    // left, it is mirrored.
    static const QImage payslip = [] {
        QImage image(240, 150, QImage::Format_ARGB32_Premultiplied);
        // A new QImage has undefined pixels, so it is cleared first. The area around the sheet
        // stays transparent and takes on the background it is shown on.
        image.fill(Qt::transparent);
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        const QColor ink(0x0D, 0x14, 0x28);
        const QColor line(0xC9, 0xD3, 0xE0);
        const QColor mark(0x2E, 0x90, 0xFA);
        painter.setPen(QPen(line, 1.5));
        painter.setBrush(Qt::white);
        // The sheet is centred: 30.5 pixels are free on the left, and 240 - (30.5 + 179) = 30.5 on
        // the right. It therefore stays in place when the picture is mirrored, and just its
        // contents change sides.
        painter.drawRoundedRect(QRectF(30.5, 4.5, 179, 141), 6, 6);
        // The employer: a building with windows and the name beside it, marked.
        painter.setPen(Qt::NoPen);
        // With the outline pen switched off, the shapes have exactly the size given in their
        // rectangles. The pen is set again before the frames that need one.
        painter.setBrush(ink);
        painter.drawRect(QRectF(48, 18, 18, 24));
        painter.setBrush(Qt::white);
        // Three rows of two windows, 4 pixels wide and 7 apart: they start at x 51 and 58 and at y
        // 21, 28 and 35, inside the building, which spans 48 to 66 and 18 to 42.
        for (int row = 0; row < 3; ++row) {
            for (int column = 0; column < 2; ++column)
                painter.drawRect(QRectF(51 + column * 7, 21 + row * 7, 4, 4));
        }
        painter.setBrush(ink);
        // Bars stand in for the lines of writing, a longer one above a shorter one.
        painter.drawRoundedRect(QRectF(74, 22, 96, 8), 4, 4);
        painter.drawRoundedRect(QRectF(74, 34, 60, 5), 2.5, 2.5);
        painter.setPen(QPen(mark, 2.5));
        // An alpha of 0x26 is 38 of 255, about 15 percent. The marker is painted after the
        // building and the bars and covers them, so it has to let them show through.
        painter.setBrush(QColor(0x2E, 0x90, 0xFA, 0x26));
        painter.drawRoundedRect(QRectF(40, 11, 160, 38), 6, 6);
        // The pay lines and the total.
        painter.setPen(Qt::NoPen);
        painter.setBrush(line);
        for (int row = 0; row < 3; ++row) {
            // The rows lie at y 62, 77 and 92. Their labels shrink from 78 to 66 and 54 pixels,
            // while the amounts keep one width and end at 158 + 34 = 192, level with the dividing
            // line and the total below.
            const double y = 62 + row * 15;
            painter.drawRoundedRect(QRectF(48, y, 78 - row * 12, 6), 3, 3);
            painter.drawRoundedRect(QRectF(158, y, 34, 6), 3, 3);
        }
        painter.setPen(QPen(line, 1.5));
        painter.drawLine(QPointF(48, 112), QPointF(192, 112));
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(0x8A, 0x96, 0xA8));
        // The total uses a darker grey than the pay lines, which sets it apart without a word of
        // text.
        painter.drawRoundedRect(QRectF(48, 122, 44, 8), 4, 4);
        painter.drawRoundedRect(QRectF(150, 122, 42, 8), 4, 4);
        return image;
    }();
    // Encodes in memory through a QBuffer that writes into `bytes`.
    auto png = [](const QImage &image) {
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "PNG");
        return bytes;
    };
    static const QByteArray leftToRight = png(payslip);
    // The first argument flips left and right, the second would flip top and bottom. Mirroring
    // works here because the picture has no letters that would come out reversed.
    static const QByteArray rightToLeft = png(payslip.mirrored(true, false));
    // Tests the language as localisedReply does, so the mirrored picture goes with the translated
    // texts: "AR" matches, a longer code doesn't.
    return language.compare(QLatin1String("ar"), Qt::CaseInsensitive) == 0 ? rightToLeft : leftToRight;
}

// Gives one page with six questions and no rules: two that share a list of colours, a country
// question and three file questions with different limits.
QByteArray pickerQuestionsReply()
{
    // Without an id the "option_hash_id" member is left out entirely instead of being sent as an
    // empty text, so a reader meets an option that lacks it.
    auto option = [](const QString &name, const QString &id) {
        QJsonObject entry { { "name", name }, { "value", name } };
        if (!id.isEmpty())
            entry.insert("option_hash_id", id);
        return entry;
    };
    // These options are awkward to tell apart. "Red" and "Crimson" share a hash, so a choice kept
    // by hash alone fits both. "Green" has no hash and leaves its name to go by. A search for
    // "green" that ignores case finds "Green" and "Light green".
    const QJsonArray colours { option("Red", "opt-red"), option("Crimson", "opt-red"), option("Blue", "opt-blue"),
        option("Green", QString()), option("Light green", "opt-light-green") };
    auto question = [](const QString &key, const QString &type, const QString &name, bool required) {
        return QJsonObject { { "unique_key", key }, { "question_hash_id", key + "-hash" }, { "question_type", type },
            { "question_name", name }, { "is_required", required }, { "description", "" } };
    };
    // Uses the same colours as the single choice below, so both kinds of question meet the shared
    // and the missing hash.
    QJsonObject multi = question("colours", "multi_select", "Which colours do you like?", true);
    multi.insert("options", colours);
    QJsonObject single = question("favourite", "select", "Your favourite colour", false);
    single.insert("options", colours);
    // The country question carries no options, so the list of countries has to come from the
    // client.
    const QJsonObject country = question("residence", "countries_list", "Country of residence", true);
    // Leaves out "upload_max_file", unlike the next two questions, which allow 3 and 5 files. A
    // reader needs a default for this one.
    QJsonObject noFiles = question("no_files", "file", "A file question without a limit", false);
    QJsonObject threeFiles = question("three_files", "file", "Up to three documents", true);
    threeFiles.insert("upload_max_file", 3);
    QJsonObject fiveFiles = question("five_files", "file", "Up to five documents", false);
    fiveFiles.insert("upload_max_file", 5);
    // "page_rules" is present as an empty list, so all six questions stand on the page without
    // conditions.
    const QJsonObject page { { "page_unique_key", "pickers" }, { "page_title", "Pickers" },
        { "questions", QJsonArray { multi, single, country, noFiles, threeFiles, fiveFiles } },
        { "page_rules", QJsonArray {} } };
    const QJsonObject questionnaire { { "questionnaire_hash", "pickers-q" }, { "questionnaire_title", "Pickers" },
        { "pages", QJsonArray { page } } };
    const QJsonObject reply { { "error", false }, { "message", "" },
        { "data", QJsonObject { { "data", QJsonArray { questionnaire } } } } };
    return QJsonDocument(reply).toJson(QJsonDocument::Compact);
}

} // namespace NimbraPro::Sim::QuestionnaireFixtures
