/* A host written in C: starts one verification through the kit's C interface and prints the
 * outcome payload the kit hands back (one JSON line), then ends.
 *
 * The kit's settings come from the environment (NIMBRA_API_HOST, ... or NIMBRA_SETTINGS_FILE);
 * see NimbraPro/Nimbra.h. The secret key is NIMBRA_HOST_SECRET_KEY's, when it is set.
 * Usage: nimbra-c-host [reference]
 */
#include "NimbraPro/NimbraC.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

static void on_outcome(const char *payload_json, void *user_data)
{
    (void)user_data;
    printf("%s\n", payload_json);
    fflush(stdout);
    nimbra_application_quit(0);
}

int main(int argc, char **argv)
{
    const char *reference = argc > 1 ? argv[1] : "c-host-order-1";
    const char *secret = getenv("NIMBRA_HOST_SECRET_KEY") ? getenv("NIMBRA_HOST_SECRET_KEY") : "c-host-secret";
    char request[512];
    char credentials[512];
    NimbraHandle *kit;
    NimbraResult result;

    /* Without the application object the kit refuses to start, and says so. */
    kit = nimbra_create();
    result = nimbra_verification(kit, "{\"reference\":\"x\"}", NULL, NULL, NULL, on_outcome, NULL);
    if (result != NIMBRA_ERROR_NO_APPLICATION) {
        fprintf(stderr, "c-host: expected no-application, got: %s\n", nimbra_result_text(result));
        return 1;
    }

    result = nimbra_application_create(&argc, argv);
    if (result != NIMBRA_OK) {
        fprintf(stderr, "c-host: %s\n", nimbra_result_text(result));
        return 1;
    }
    snprintf(request, sizeof request,
        "{\"reference\":\"%s\",\"country\":\"GB\",\"language\":\"EN\",\"face\":{},\"document\":{}}", reference);
    /* A real host writes its JSON with a JSON library; these texts need no escaping. */
    snprintf(credentials, sizeof credentials,
        "{\"auth_type\":\"basic_auth\",\"client_id\":\"c-host-client\",\"secret_key\":\"%s\"}", secret);
    result = nimbra_verification(kit, request, credentials, NULL, "{\"theme_color\":\"#2B6AD8\"}", on_outcome, NULL);
    if (result != NIMBRA_OK) {
        fprintf(stderr, "c-host: %s\n", nimbra_result_text(result));
        return 1;
    }
    nimbra_destroy(kit); /* the verification goes on; on_outcome is still called once */
    return nimbra_application_run();
}
