#include "shell/ShellScreens.h"

#include "platform/core/Localized.h"
#include "shell/RegisterViewController.h"
#include "shell/VondScreenFactory.h"

namespace vond {

std::shared_ptr<platform::ViewController> makeSettingsScreen() {
  return makePlaceholderScreen(platform::localized("rz_setting_tab_text"));
}

std::shared_ptr<platform::ViewController> makeRegisterScreen() {
  return RegisterViewController::create();
}

}  // namespace vond
