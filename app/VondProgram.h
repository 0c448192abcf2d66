#pragma once
// The vond program: its command line, the window on the display and the
// main run loop until the window closes.
#include <string>

#include "platform/ui/SdlBackend.h"

namespace vond::app {

struct VondArguments {
  platform::SdlBackendOptions window;
  bool help = false;
  std::string error;  // an argument the program does not know
};

VondArguments parseArguments(int argc, char** argv);
// The flags and the environment variables the program reads.
std::string helpText();
// The whole program; returns the exit status (0 after the window closed,
// 2 for a bad argument or no display).
int runVond(int argc, char** argv);

}  // namespace vond::app
