#pragma once
// Run-loop timers live with the run loop.
#include "RunLoop.h"
