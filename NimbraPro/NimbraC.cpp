/*
 * Wraps the C++ entry object in plain C functions that take an opaque handle, UTF-8 texts and a
 * function pointer. The calls that start a verification or a registration check for null arguments
 * first, then for a widget application, then the JSON, and reach the entry object only when all of
 * these pass. Host dictionaries come in through parseObject, and outcomes go back through the
 * adapter made by completionFor. The application object belongs to the process and not to a
 * handle, so it has to exist before the first of those calls.
 */
#include "NimbraC.h"

#include "Nimbra.h"

#include <QApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QWidget>
#include <cstdlib>
#include <cstring>
#include <optional>

// Holds the entry by value, so creating or deleting the handle creates or destroys the entry with
// it.
struct NimbraHandle
{
    NimbraPro::Nimbra entry;
};

namespace {

// A JSON object text as a dictionary. A null text gives `nullText`; anything that is not a
// JSON object gives nothing.
std::optional<std::optional<QVariantMap>> parseObject(const char *json, std::optional<QVariantMap> nullText)
{
    // The outer optional says whether the text was acceptable, the inner one whether there is a
    // dictionary. A null text therefore still counts as acceptable, while "[1]" parses but is an
    // array and gives an empty outer optional.
    if (!json)
        return nullText;
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(QByteArray(json), &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    return std::optional<QVariantMap>(document.object().toVariantMap());
}

NimbraPro::Nimbra::Completion completionFor(NimbraCompletionCallback callback, void *userData)
{
    // Only the two pointers are copied, so whatever userData points at must stay alive until the
    // last outcome has been reported.
    return [callback, userData](const QVariantMap &payload) {
        const QByteArray json = QJsonDocument(QJsonObject::fromVariantMap(payload)).toJson(QJsonDocument::Compact);
        callback(json.constData(), userData);
    };
}

// The kit's screens are widgets: without a QApplication, making the first one aborts the process.
bool hasWidgetApplication()
{
    // The cast gives null both when there is no application object and when it is a plain
    // QCoreApplication or QGuiApplication.
    return qobject_cast<QApplication *>(QCoreApplication::instance()) != nullptr;
}

} // namespace

extern "C" {

NimbraResult nimbra_application_create(int *argc, char **argv)
{
    if (!argc || !argv)
        return NIMBRA_ERROR_NULL_ARGUMENT;
    // Qt allows one application object per process, so an existing one is reported on and not
    // replaced; argc and argv are left untouched then.
    if (QCoreApplication::instance())
        return hasWidgetApplication() ? NIMBRA_OK : NIMBRA_ERROR_APPLICATION_EXISTS;
    // Lives until the process ends, as a host's own application object would.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    // The attribute above has to be set before this construction to take effect.
    new QApplication(*argc, argv);
    return NIMBRA_OK;
}

int nimbra_application_run(void)
{
    if (!QCoreApplication::instance())
        return -1;
    return QCoreApplication::exec();
}

void nimbra_application_quit(int exitCode)
{
    // Qt ignores an exit request while no event loop runs, so a quit sent before
    // nimbra_application_run is not remembered.
    QCoreApplication::exit(exitCode);
}

const char *nimbra_result_text(NimbraResult result)
{
    switch (result) {
    case NIMBRA_OK:
        return "ok";
    case NIMBRA_ERROR_NULL_ARGUMENT:
        return "a required argument is null";
    case NIMBRA_ERROR_INVALID_JSON:
        return "a JSON text does not parse or is not a JSON object";
    case NIMBRA_ERROR_NO_APPLICATION:
        return "no Qt application object: call nimbra_application_create first";
    case NIMBRA_ERROR_APPLICATION_EXISTS:
        return "the process already has an application object that cannot show windows";
    }
    // Reached for a number outside the enum, such as 7, which a C host can pass.
    return "unknown result";
}

NimbraHandle *nimbra_create(void)
{
    return new NimbraHandle;
}

void nimbra_destroy(NimbraHandle *handle)
{
    delete handle;
}

NimbraResult nimbra_verification(NimbraHandle *handle, const char *requestObjectJson, const char *authKeysJson,
    void *parentWidget, const char *configsJson, NimbraCompletionCallback callback, void *userData)
{
    if (!handle || !requestObjectJson || !callback)
        return NIMBRA_ERROR_NULL_ARGUMENT;
    if (!hasWidgetApplication())
        return NIMBRA_ERROR_NO_APPLICATION;
    const auto requestObject = parseObject(requestObjectJson, std::nullopt);
    const auto authKeys = parseObject(authKeysJson, QVariantMap());
    // Null configs stay an empty inner optional, so the entry can tell them from "{}", whereas
    // null credentials become an empty map.
    const auto configs = parseObject(configsJson, std::optional<QVariantMap>());
    if (!requestObject || !*requestObject || !authKeys || !configs)
        return NIMBRA_ERROR_INVALID_JSON;
    // The void pointer must have been made from a QWidget pointer, because this cast cannot adjust
    // the address of another base class.
    handle->entry.nimbraProVerification(**requestObject, authKeys->value_or(QVariantMap()),
        static_cast<QWidget *>(parentWidget), *configs, completionFor(callback, userData));
    return NIMBRA_OK;
}

NimbraResult nimbra_customer_verification(NimbraHandle *handle, const char *clientId, const char *customerId,
    const char *configsJson, void *parentWidget, NimbraCompletionCallback callback, void *userData)
{
    // The two ids are not required here: a null one becomes a null QString.
    if (!handle || !callback)
        return NIMBRA_ERROR_NULL_ARGUMENT;
    if (!hasWidgetApplication())
        return NIMBRA_ERROR_NO_APPLICATION;
    const auto configs = parseObject(configsJson, std::optional<QVariantMap>());
    if (!configs)
        return NIMBRA_ERROR_INVALID_JSON;
    handle->entry.nimbraProCustomerVerification(QString::fromUtf8(clientId), QString::fromUtf8(customerId), *configs,
        static_cast<QWidget *>(parentWidget), completionFor(callback, userData));
    return NIMBRA_OK;
}

NimbraResult nimbra_register(NimbraHandle *handle, const char *clientId, const char *customerId,
    const char *configsJson, NimbraCompletionCallback callback, void *userData)
{
    if (!handle || !clientId || !customerId || !callback)
        return NIMBRA_ERROR_NULL_ARGUMENT;
    if (!hasWidgetApplication())
        return NIMBRA_ERROR_NO_APPLICATION;
    const auto configs = parseObject(configsJson, std::optional<QVariantMap>());
    if (!configs)
        return NIMBRA_ERROR_INVALID_JSON;
    // The adapter may be called several times here, once for each verification of the customer.
    handle->entry.registerWithClientID(
        QString::fromUtf8(clientId), QString::fromUtf8(customerId), *configs, completionFor(callback, userData));
    return NIMBRA_OK;
}

NimbraResult nimbra_unregister(NimbraHandle *handle)
{
    if (!handle)
        return NIMBRA_ERROR_NULL_ARGUMENT;
    handle->entry.unRegister();
    return NIMBRA_OK;
}

char *nimbra_unique_reference(NimbraHandle *handle)
{
    if (!handle)
        return nullptr;
    const QByteArray reference = handle->entry.getUniqueReference().toUtf8();
    // The extra byte is for the terminator: a reference of 5 bytes takes 6. QByteArray keeps a
    // zero after its data, so the copy below can include it.
    char *text = static_cast<char *>(std::malloc(size_t(reference.size()) + 1));
    if (!text)
        return nullptr;
    std::memcpy(text, reference.constData(), size_t(reference.size()) + 1);
    return text;
}

void nimbra_free_string(char *text)
{
    // Pairs with the malloc in nimbra_unique_reference; a host's own allocator may differ, so the
    // text has to come back here. Null is accepted.
    std::free(text);
}

} // extern "C"
