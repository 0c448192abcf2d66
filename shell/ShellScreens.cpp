/*
 * Makes each account screen through its class's create() and returns it as a plain ViewController,
 * so callers never need the concrete class.
 */
#include "shell/ShellScreens.h"

#include "platform/core/Localized.h"
#include "shell/RegisterViewController.h"
#include "shell/SettingViewController.h"
#include "shell/VondScreenFactory.h"

namespace vond {

std::shared_ptr<platform::ViewController> makeSettingsScreen() {
  return SettingViewController::create();
}

std::shared_ptr<platform::ViewController> makeRegisterScreen() {
  return RegisterViewController::create();
}

}  // namespace vond
