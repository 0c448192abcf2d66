/*
 * Applies one background image to navigation bars, either to a single bar or through a painter
 * registered for all of them. A flag pairs registration with removal.
 */
#include "shell/UINavigationBar_CustomImage.h"

#include "platform/ui/ImageNamed.h"
#include "platform/ui/Renderer.h"

namespace vond {

using namespace platform;

void drawBackgroundInIOS5(NavigationBar& bar) {
  bar.setBackgroundImage(imageNamed(kNavigationBarBackgroundImage));
}

namespace {
bool gInstalled = false;
}  // namespace

void installNavigationBarCustomImage() {
  if (gInstalled) return;
  gInstalled = true;
  Renderer::registerPainter("NavigationBar", [](cairo_t* cr, View& v, Renderer&) {
    Rect b = v.bounds();
    Renderer::drawImage(cr, imageNamed(kNavigationBarBackgroundImage),
                        Rect(0, 0, b.width(), b.height()), ContentMode::ScaleToFill);
  });
}

void removeNavigationBarCustomImageForTests() {
  if (!gInstalled) return;
  // Clearing the flag lets a later install register the painter again.
  gInstalled = false;
  Renderer::removePainters("NavigationBar");
}

}  // namespace vond
