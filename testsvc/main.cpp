// vond-testsvc: runs the local stand-in of the service until SIGINT/SIGTERM.
#include <csignal>
#include <iostream>

#include "testsvc/Options.h"
#include "testsvc/Service.h"

// Parses the options, starts the service and blocks until a stop signal, returning 0 after the
// help text or an ordinary stop, 2 for bad options and 1 when starting fails or an exception
// arrives.
int main(int argc, char** argv) {
  vond::testsvc::Options options;
  bool help = false;
  std::string error = vond::testsvc::parseOptions(argc, argv, options, help);
  if (help) {
    std::cout << vond::testsvc::helpText();
    return 0;
  }
  if (!error.empty()) {
    std::cerr << "vond-testsvc: " << error << std::endl;
    return 2;
  }
  // The signals are taken synchronously below; the server threads must not get them.
  sigset_t stopSignals;
  sigemptyset(&stopSignals);
  sigaddset(&stopSignals, SIGINT);
  sigaddset(&stopSignals, SIGTERM);
  // A new thread inherits its creator's mask, so the block has to precede the service's
  // construction; sigwait also needs its signals blocked.
  pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
  // Writing to a closed connection then fails with EPIPE instead of ending the process.
  std::signal(SIGPIPE, SIG_IGN);
  try {
    vond::testsvc::Service service(options);
    if (!options.demoUser.empty()) service.seedDemo(options.demoUser, options.demoPassword);
    if (!service.start(&error)) {
      std::cerr << "vond-testsvc: " << error << std::endl;
      return 1;
    }
    std::cout << service.readyLine() << std::endl;
    int sig = 0;
    sigwait(&stopSignals, &sig);
    service.stop();
  } catch (const std::exception& e) {
    std::cerr << "vond-testsvc: " << e.what() << std::endl;
    return 1;
  }
  return 0;
}
