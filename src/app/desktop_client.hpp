#pragma once

namespace vq::app {

// The program's main routine: assembles the application, builds the
// configuration and runs the event loop. Returns only if the run comes back
// without an error, which it does not; every failure ends the process.
void run_desktop_client();

}  // namespace vq::app
