/*
 * Builds the pieces of a toast panel and the text that shows its progress. Each view helper makes
 * one control, configures it, adds it to the view it is given and returns it, so the caller can
 * keep a reference for later changes. The progress text touches no view and depends only on its
 * arguments.
 */
#include "shell/ToastContent.h"

#include <algorithm>

#include "client/VondGlobalsCls.h"
#include "platform/core/Localized.h"
#include "platform/ui/ImageNamed.h"

namespace vond {

using namespace platform;

std::shared_ptr<Label> addToastLabel(View& into, const Rect& frame, const std::string& text,
                                     int lines) {
  auto label = std::make_shared<Label>(frame);
  label->setText(text);
  label->setTextColor(Color::whiteColor());
  label->setTextAlignment(TextAlignment::Center);
  label->setBackgroundColor(Color::clear());
  label->setNumberOfLines(lines);
  into.addSubview(label);
  return label;
}

std::shared_ptr<ActivityIndicator> addToastSpinner(View& into, Point centre) {
  auto spinner = std::make_shared<ActivityIndicator>(ActivityIndicatorStyle::WhiteLarge);
  spinner->setCenter(centre);
  into.addSubview(spinner);
  spinner->startAnimating();
  return spinner;
}

std::shared_ptr<Button> addToastCancelButton(View& into, std::function<void()> onTap) {
  auto cancel = Button::withType(ButtonType::Custom);
  // The negative origin lets the button stick out 5 points beyond the panel's top and left edges.
  cancel->setFrame({-5, -5, 80, 80});
  cancel->setBackgroundImage(imageNamed("images/toast_cancle.png"));
  cancel->addTarget(std::move(onTap), TouchUpInside);
  into.addSubview(cancel);
  return cancel;
}

std::string toastProgressText(const std::string& format, float fraction, int64_t bytesPerSecond) {
  // Compared as a double first, so a huge or not-a-number fraction never
  // reaches the int conversion.
  double scaled = double(fraction) * 100.0;
  // Stays 0 for negative and not-a-number fractions, which fail both comparisons; 0.756 scales to
  // about 75.6 and gives 75.
  int percent = 0;
  if (scaled >= 100)
    percent = 100;
  else if (scaled > 0)
    percent = int(scaled);
  if (format.empty()) return std::to_string(percent) + "%";
  // A negative speed is raised to 0 first, since the unsigned cast would turn it into an enormous
  // size.
  return formatText(format, {percent, VondGlobalsCls::beautyFileSizeForSize(
                                          uint64_t(std::max<int64_t>(0, bytesPerSecond)))});
}

}  // namespace vond
