#pragma once
// Run-loop timers live with the run loop.
#include "platform/core/RunLoop.h"
