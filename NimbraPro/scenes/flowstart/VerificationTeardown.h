#pragma once

#include <functional>

namespace NimbraPro {

// Clears the shared state of the verification that is ending, in this order: closes the main
// socket, stops the frame-server and auto-capture sockets when connected, empties the service
// list and drops the proof last shown, drops the loader colours and the palette colours the theme configures (the base
// background stays), empties the country and language codes and the web-flow addresses,
// switches the logs socket and the behaviour flushing off, drops the custom logo and the
// selected country, replaces the stored request object by {"": ""}, empties the phrases and
// stops the status and connectivity polling, and deletes the private file store (the files
// picked or recorded in this verification).
//
// What the host configured for the whole run (base background colour, credentials, bases of
// the service addresses, the verification id) stays, so the cancellation that follows a
// teardown still reaches the service.
void resetVerificationState();

// A last teardown step for the questionnaire engine's rule bookkeeping, which sits beside the
// scenes rather than under them; the entry installs it.
void setVerificationTeardownHook(std::function<void()> hook);

// Puts the state of the flow-start scenes back to process start (resetKit() calls it).
void resetFlowStartState();

} // namespace NimbraPro
