/*
 * Supplies a questionnaire reply whose questions show pictures and descriptions, together with the
 * routes that serve those pictures. The two halves meet in the path constants of the header:
 * install adds them to the simulator as routes, and reply turns them into full addresses. The
 * simulator needs install before a client follows those addresses.
 */
#include "QuestionnaireDescriptions.h"

#include "Simulator.h"

#include <QBuffer>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace NimbraPro::Sim::QuestionnaireDescriptions {

namespace {

Reply png(const QByteArray &body, int delayMs = 0)
{
    Reply reply;
    reply.status = 200;
    reply.headers = { { "Content-Type", "image/png" } };
    reply.body = body;
    reply.delayMs = delayMs;
    return reply;
}

QJsonObject textQuestion(int index, const QString &key)
{
    return QJsonObject { { "unique_key", key }, { "question_hash_id", key + "-hash" }, { "question_type", "text" },
        { "question_name", QStringLiteral("Question %1").arg(index) }, { "is_required", false } };
}

} // namespace

QByteArray smallImage()
{
    QImage image(24, 24, QImage::Format_RGB32);
    image.fill(QColor(0x2E, 0x90, 0xFA));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

void install(Simulator &simulator)
{
    const QByteArray small = smallImage();
    // The constants have no leading slash, so the route adds one. reply resolves the bare path
    // against `base`, and the two agree when `base` is the root of the server.
    simulator.addRoute("GET", QLatin1Char('/') + QLatin1String(SmallImagePath), png(small));
    simulator.addRoute("GET", QLatin1Char('/') + QLatin1String(SlowImagePath), png(small, SlowImageMs));
    // The zero bytes go behind a complete PNG, so the body still begins as a valid picture and is
    // 21 * 1024 * 1024 bytes longer than the small one.
    QByteArray oversize = small;
    oversize.append(QByteArray(21 * 1024 * 1024, '\0'));
    simulator.addRoute("GET", QLatin1Char('/') + QLatin1String(OversizeImagePath), png(oversize));
    Reply missing;
    missing.status = 404;
    missing.body = "not found";
    simulator.addRoute("GET", QLatin1Char('/') + QLatin1String(MissingImagePath), missing);
}

QByteArray reply(const QUrl &base)
{
    QJsonArray questions;
    // The counter runs on through the three groups and keeps the keys distinct: "image1" to
    // "image4", then "imageFile" as question 5, then "described6" to "described8".
    int index = 0;
    for (const char *path : { SmallImagePath, OversizeImagePath, SlowImagePath, MissingImagePath }) {
        ++index;
        QJsonObject question = textQuestion(index, QStringLiteral("image%1").arg(index));
        question.insert("description_image_url", base.resolved(QUrl(QLatin1String(path))).toString());
        questions.append(question);
    }
    ++index;
    QJsonObject local = textQuestion(index, QStringLiteral("imageFile"));
    // This address is written as it stands, without resolving, because it must keep its "file:"
    // scheme.
    local.insert("description_image_url", QStringLiteral("file:///etc/hosts"));
    questions.append(local);
    const QStringList descriptions { QStringLiteral("<p>One line.</p>"),
        QStringLiteral("<p>First line,<br>second line with <a href=\"https://example.org/help\">help</a>.</p>"),
        QStringLiteral("<p>1</p><p>2</p><p>3</p><p>4</p><p>5</p>") };
    for (const QString &description : descriptions) {
        ++index;
        QJsonObject question = textQuestion(index, QStringLiteral("described%1").arg(index));
        question.insert("description", description);
        questions.append(question);
    }
    const QJsonObject page { { "page_title", "Descriptions" }, { "page_unique_key", "descriptions" },
        { "questions", questions } };
    const QJsonObject questionnaire { { "questionnaire_hash", "descriptions" }, { "pages", QJsonArray { page } } };
    // The list of questionnaires sits in a "data" member inside the reply's own "data", the same
    // nesting as in the other questionnaire replies.
    const QJsonObject data { { "data", QJsonArray { questionnaire } } };
    return QJsonDocument(QJsonObject { { "error", false }, { "data", data } }).toJson(QJsonDocument::Compact);
}

} // namespace NimbraPro::Sim::QuestionnaireDescriptions
