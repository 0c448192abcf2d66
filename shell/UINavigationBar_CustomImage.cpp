#include "shell/UINavigationBar_CustomImage.h"

#include <mutex>

#include "platform/ui/ImageNamed.h"
#include "platform/ui/Renderer.h"

namespace vond {

using namespace platform;

void drawBackgroundInIOS5(NavigationBar& bar) {
  bar.setBackgroundImage(imageNamed(kNavigationBarBackgroundImage));
}

void installNavigationBarCustomImage() {
  static std::once_flag once;
  std::call_once(once, [] {
    Renderer::registerPainter("NavigationBar", [](cairo_t* cr, View& v, Renderer&) {
      Rect b = v.bounds();
      Renderer::drawImage(cr, imageNamed(kNavigationBarBackgroundImage),
                          Rect(0, 0, b.width(), b.height()), ContentMode::ScaleToFill);
    });
  });
}

}  // namespace vond
