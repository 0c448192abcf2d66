#pragma once
// What both toasts (ToastAlertViewEx and the older ToastAlertView) build
// their panels from, and the progress text they both show. The view
// helpers are for the main thread; toastProgressText may run on any.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "platform/ui/Controls.h"
#include "platform/ui/View.h"

namespace vond {

// A white, centred label of `lines` lines on a clear background, added to `into`.
std::shared_ptr<platform::Label> addToastLabel(platform::View& into, const platform::Rect& frame,
                                               const std::string& text, int lines);
// A white large spinner centred at `centre` in `into`, already turning.
std::shared_ptr<platform::ActivityIndicator> addToastSpinner(platform::View& into,
                                                             platform::Point centre);
// The cancel button ("images/toast_cancle.png", 80 points square, over the
// panel's top left corner); onTap runs on touch-up inside.
std::shared_ptr<platform::Button> addToastCancelButton(platform::View& into,
                                                       std::function<void()> onTap);
// Percent = fraction x 100 truncated toward zero and limited to 0..100,
// formatted through `format` (the percent, then the size text of
// bytesPerSecond), or "<percent>%" while there is no format.
std::string toastProgressText(const std::string& format, float fraction, int64_t bytesPerSecond);

}  // namespace vond
