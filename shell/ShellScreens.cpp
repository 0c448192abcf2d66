#include "shell/ShellScreens.h"

#include "platform/core/Localized.h"
#include "shell/VondScreenFactory.h"

namespace vond {

std::shared_ptr<platform::ViewController> makeSettingsScreen() {
  return makePlaceholderScreen(platform::localized("rz_setting_tab_text"));
}

std::shared_ptr<platform::ViewController> makeRegisterScreen() {
  return makePlaceholderScreen(platform::localized("rz_loading_set_reg_title"));
}

}  // namespace vond
