// A secret service that never answers: a private session bus on which a
// small process owns the service's name and never replies. The bus has no
// service files, so nothing real is started in its place.
#pragma once

namespace testing_support {

// Starts the bus and its silent owner once per test program and points
// this process's session bus at it; call before anything talks to a bus.
// Both go when the program ends. False when they cannot start here.
bool silent_secret_service();

}  // namespace testing_support
