/*
 * Answers requests for screens through one replaceable factory object. current() returns what
 * install() last stored, or a built-in base object when that is null. The base methods ignore
 * their arguments and give titled placeholders, no picker and a refused pick; a subclass overrides
 * those it can make.
 */
#include "shell/VondScreenFactory.h"

#include <mutex>

#include "platform/core/Localized.h"
#include "shell/UIViewController_CustomTitle.h"

namespace vond {

using namespace platform;

namespace {
// Allocated on first use and never deleted, so static destruction at exit cannot take it from a
// late caller.
std::shared_ptr<VondScreenFactory>& installed() {
  static auto* f = new std::shared_ptr<VondScreenFactory>();
  return *f;
}
}  // namespace

// The reference does not own the factory, and install() may destroy the one it names; ask again
// instead of keeping it.
VondScreenFactory& VondScreenFactory::current() {
  static VondScreenFactory* fallback = new VondScreenFactory();
  auto& f = installed();
  return f ? *f : *fallback;
}

void VondScreenFactory::install(std::shared_ptr<VondScreenFactory> factory) {
  installed() = std::move(factory);
}

std::shared_ptr<ViewController> VondScreenFactory::cloudFolderScreen(const std::string&,
                                                                     const std::string&, int,
                                                                     std::optional<int>) {
  return makePlaceholderScreen(localized("rz_index_tab_text"));
}

std::shared_ptr<ViewController> VondScreenFactory::uploadListScreen() {
  return makePlaceholderScreen(localized("rz_upload_tab_text"));
}

std::shared_ptr<ViewController> VondScreenFactory::downloadListScreen() {
  return makePlaceholderScreen(localized("rz_download_tab_text"));
}

std::shared_ptr<ViewController> VondScreenFactory::photoGridScreen(const std::string&,
                                                                   const std::string&) {
  return makePlaceholderScreen(localized("rz_vond_dir_my_picture"));
}

// Callers must take nullptr as nothing to present.
std::shared_ptr<NavigationController> VondScreenFactory::newPhotosPicker(
    const std::vector<PhotoAssetPtr>&, const std::shared_ptr<ViewController>&,
    const std::map<std::string, std::string>&) {
  return nullptr;
}

bool VondScreenFactory::deliverPickedPhotos(const std::shared_ptr<ViewController>&,
                                            const std::vector<PhotoAssetPtr>&) {
  return false;
}

std::shared_ptr<ViewController> makePlaceholderScreen(const std::string& title) {
  auto c = std::make_shared<ViewController>();
  setCustomTitle(*c, title);
  return c;
}

}  // namespace vond
