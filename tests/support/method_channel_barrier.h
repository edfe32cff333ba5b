#pragma once

#include "platform/method_channel.h"

namespace quillfern::test {

// Returns once every call sent on `messenger` before it has reached its handler (or found none
// listening), and each handler that answers at once has been answered. The messenger delivers
// calls on idle turns of the main loop in the order they were sent, so a call of this
// function's own that comes back proves the earlier ones went first. For checking that a call
// changed nothing, where there is no event to wait for.
void deliverCallsSentSoFar(MethodMessenger& messenger);

}  // namespace quillfern::test
