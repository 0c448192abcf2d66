#pragma once
// The account screens the shell itself opens (settings in tab 3, the
// registration screen behind the sign-in screen's register button), made in
// one place so each is plugged in by one line when it is built. Until then
// each is a placeholder (makePlaceholderScreen). Main thread.
#include <memory>

#include "platform/ui/ViewController.h"

namespace vond {

// The settings screen, grouped table style (tab 3).
std::shared_ptr<platform::ViewController> makeSettingsScreen();
// The registration screen, the root of the navigation controller the
// sign-in screen presents.
std::shared_ptr<platform::ViewController> makeRegisterScreen();

}  // namespace vond
