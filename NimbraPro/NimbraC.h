/*
 * C interface of the NimbraPro kit, for hosts that are not written in C++ (Python, Rust,
 * C# ...). Dictionaries cross it as JSON texts in UTF-8; the kit's outcome comes back the same
 * way. Each call maps onto the member of Nimbra (Nimbra.h) with the same purpose.
 *
 * What a C host must do. The kit shows windows, so it needs a Qt application object and its
 * event loop on the process's main thread:
 *   1. nimbra_application_create(&argc, argv) once, first (a host that already made a
 *      QApplication, in C++ or through a binding, skips this);
 *   2. nimbra_create(), then nimbra_verification(...) (or the customer calls);
 *   3. nimbra_application_run(), which returns once nimbra_application_quit() is called, for
 *      example from the outcome callback.
 * The outcome callback is always called from the event loop that nimbra_application_run()
 * runs, never from inside the call that started the verification: a request the kit refuses
 * at once reaches the callback on the loop's first turn. So quitting from the callback always
 * ends nimbra_application_run(), whatever the outcome.
 * A call that starts a verification without an application object returns
 * NIMBRA_ERROR_NO_APPLICATION and starts nothing. The service's hosts come from the
 * environment or a settings file (NIMBRA_SETTINGS_FILE), see the table in Nimbra.h; they are
 * read when a verification starts. examples/c-host/main.c is a complete host.
 *
 * Threads: call from the thread that runs the Qt application (a call from another thread is
 * moved there). Callbacks run on that thread. The payload text passed to a callback is valid
 * only during the callback; copy it to keep it.
 */
#ifndef NIMBRAPRO_NIMBRAC_H
#define NIMBRAPRO_NIMBRAC_H

#include "NimbraPro/NimbraProExport.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct NimbraHandle NimbraHandle;

/* Receives the outcome payload of a verification as a JSON object text, for example
 * {"event":"verification.cancelled","message":"User has canceled verification.","reference":"..."}.
 * Called once per verification. */
typedef void (*NimbraCompletionCallback)(const char *payloadJson, void *userData);

typedef enum NimbraResult {
    NIMBRA_OK = 0,
    NIMBRA_ERROR_NULL_ARGUMENT = 1, /* a handle, text or callback that must be given is null */
    NIMBRA_ERROR_INVALID_JSON = 2, /* a JSON text does not parse, or is not an object */
    NIMBRA_ERROR_NO_APPLICATION = 3, /* no Qt application object: call nimbra_application_create first */
    NIMBRA_ERROR_APPLICATION_EXISTS = 4, /* nimbra_application_create: the process already has a non-widget
                                            application object */
} NimbraResult;

/* A short English description of a result code (a static text). */
NIMBRAPRO_EXPORT const char *nimbra_result_text(NimbraResult result);

/* Makes the Qt application object the kit needs (QApplication), from the host's command line,
 * which it may read and shorten (Qt's own options); argc and argv must stay valid until the
 * process ends. Call once on the main thread before anything else of the kit. NIMBRA_OK also
 * when the process already has a QApplication. */
NIMBRAPRO_EXPORT NimbraResult nimbra_application_create(int *argc, char **argv);
/* Runs the application's event loop until nimbra_application_quit; returns its exit code, or
 * -1 without an application object. */
NIMBRAPRO_EXPORT int nimbra_application_run(void);
/* Makes nimbra_application_run return `exitCode` (callable from a callback). */
NIMBRAPRO_EXPORT void nimbra_application_quit(int exitCode);

/* A new entry object; free it with nimbra_destroy. A verification on screen goes on after
 * its entry object is destroyed. */
NIMBRAPRO_EXPORT NimbraHandle *nimbra_create(void);
NIMBRAPRO_EXPORT void nimbra_destroy(NimbraHandle *handle);

/* Starts a verification (Nimbra::nimbraProVerification).
 *   requestObjectJson  the request, a JSON object ("reference", "country", services ...)
 *   authKeysJson       the credentials, a JSON object ("auth_type", "client_id", ...); may be
 *                      null or "{}" for a request with "encrypted_id"
 *   parentWidget       the QWidget to present from, or null for a window of the kit's own
 *   configsJson        appearance and flags, a JSON object, or null for none
 * On an error nothing is started and the callback is not called. The calls that start or
 * show a verification return NIMBRA_ERROR_NO_APPLICATION without an application object.
 * NIMBRA_OK also for a request the kit then refuses: the callback gets its "request.invalid"
 * payload from the event loop. */
NIMBRAPRO_EXPORT NimbraResult nimbra_verification(NimbraHandle *handle, const char *requestObjectJson,
    const char *authKeysJson, void *parentWidget, const char *configsJson, NimbraCompletionCallback callback,
    void *userData);

/* Shows the verification of an existing customer (Nimbra::nimbraProCustomerVerification). */
NIMBRAPRO_EXPORT NimbraResult nimbra_customer_verification(NimbraHandle *handle, const char *clientId,
    const char *customerId, const char *configsJson, void *parentWidget, NimbraCompletionCallback callback,
    void *userData);

/* Registers a customer (Nimbra::registerWithClientID): the kit starts the customer's
 * verification by itself once the service has one; each such verification reports to the
 * callback once. */
NIMBRAPRO_EXPORT NimbraResult nimbra_register(NimbraHandle *handle, const char *clientId, const char *customerId,
    const char *configsJson, NimbraCompletionCallback callback, void *userData);
/* Stops watching for the registered customer's verification. */
NIMBRAPRO_EXPORT NimbraResult nimbra_unregister(NimbraHandle *handle);

/* A new unique reference (Nimbra::getUniqueReference), to free with nimbra_free_string;
 * null for a null handle. */
NIMBRAPRO_EXPORT char *nimbra_unique_reference(NimbraHandle *handle);
NIMBRAPRO_EXPORT void nimbra_free_string(char *text);

#ifdef __cplusplus
}
#endif

#endif /* NIMBRAPRO_NIMBRAC_H */
