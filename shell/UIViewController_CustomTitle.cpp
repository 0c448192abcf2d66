#include "shell/UIViewController_CustomTitle.h"

#include <memory>

#include "platform/ui/Controls.h"

namespace vond {

using namespace platform;

void setCustomTitle(ViewController& controller, const std::string& title) {
  auto item = controller.navigationItem();
  auto label = std::dynamic_pointer_cast<Label>(item->titleView());
  if (!item->titleView()) {
    label = std::make_shared<Label>();
    label->setBackgroundColor(Color::clear());
    label->setFont(Font::systemFont(22));
    label->setTextColor(Color::rgba(0.2, 0.2, 0.2, 1.0));
    label->setShadowColor(Color::white(1.0, 1.0));
    item->setTitleView(label);
  }
  if (!label) return;  // a title view of another kind stays as it is
  label->setText(title);
  label->sizeToFit();
  // The bar lays out its title view when the item changes.
  item->setTitleView(label);
}

}  // namespace vond
