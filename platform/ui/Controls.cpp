/*
 * Turns touches into control events and keeps the state behind buttons, text inputs and
 * indicators. Control's touch methods track a press and end a release near the control in
 * tappedInside(), which subclasses override to toggle, turn a page or take focus before the
 * registered targets are called. A button stores its values per state, and refresh() copies those
 * for the current state into child views that layoutSubviews() places. Text inputs share
 * TextInput, which ties first-responder status to an editing flag; typed and deleted text is put
 * to the delegate before it changes.
 */
#include "platform/ui/Controls.h"

#include <algorithm>
#include <cstdio>

#include "platform/ui/Application.h"

namespace vond::platform {

namespace {
std::string quoted(const std::string& s) { return "\"" + s + "\""; }
size_t utf8Length(const std::string& s) {
  // Counts the bytes that are not continuation bytes (10xxxxxx), so a two-byte "é" adds one.
  size_t n = 0;
  for (unsigned char c : s)
    if ((c & 0xC0) != 0x80) ++n;
  return n;
}
// Byte index of the start of the last UTF-8 character.
size_t lastCharStart(const std::string& s) {
  // Without this, size() - 1 would wrap around on an empty string.
  if (s.empty()) return 0;
  // For "a•" (4 bytes) i starts at 3, steps back over two continuation bytes and stops at 1.
  size_t i = s.size() - 1;
  while (i > 0 && (static_cast<unsigned char>(s[i]) & 0xC0) == 0x80) --i;
  return i;
}
}  // namespace

// ---- control ----

int Control::addTarget(Action action, unsigned events) {
  if (!action) return 0;
  targets_.push_back({nextId_, events, std::move(action)});
  return nextId_++;
}

int Control::addTarget(std::function<void()> action, unsigned events) {
  // Checked here because the wrapping lambda below is never empty itself, so the other overload
  // would accept it and the call would throw later.
  if (!action) return 0;
  return addTarget(Action([action](Control&) { action(); }), events);
}

void Control::removeTarget(int id) {
  targets_.erase(std::remove_if(targets_.begin(), targets_.end(), [&](auto& t) { return t.id == id; }),
                 targets_.end());
}

void Control::removeAllTargets() { targets_.clear(); }

bool Control::hasActionsFor(unsigned events) const {
  return std::any_of(targets_.begin(), targets_.end(), [&](auto& t) { return t.events & events; });
}

void Control::sendActionsForControlEvents(unsigned events) {
  // An action may release the control or change its targets, so the control is held and a copy is
  // walked. A target removed during the send still runs in it; one added waits for the next.
  // shared_from_this() needs a control already owned by a shared_ptr, so this can't be called from
  // a constructor.
  auto keep = shared_from_this();
  auto copy = targets_;
  for (auto& t : copy)
    if (t.events & events) t.action(*this);
}

unsigned Control::state() const {
  unsigned s = StateNormal;
  if (highlighted_) s |= StateHighlighted;
  if (!enabled_) s |= StateDisabled;
  if (selected_) s |= StateSelected;
  return s;
}

std::shared_ptr<View> Control::hitTest(Point p) {
  auto hit = View::hitTest(p);
  // A disabled control still swallows the touch, as the platform's do.
  return hit;
}

void Control::touchesBegan(const Touch& t) {
  if (!enabled_) return;
  tracking_ = true;
  setHighlighted(true);
  // Both bits go in one send, so a target registered for both runs once on a repeated tap.
  sendActionsForControlEvents(t.tapCount > 1 ? (TouchDown | TouchDownRepeat) : TouchDown);
}

void Control::touchesMoved(const Touch& t) {
  if (!enabled_ || !tracking_) return;
  // The negative inset widens the area by 70 on each side: on a control 100 wide, x = -60 still
  // counts as inside and x = -80 does not. touchesEnded() uses the same margin, so the highlight
  // shows whether a release would count.
  bool inside = bounds().insetBy(-70, -70).contains(t.locationIn(this));
  setHighlighted(inside);
  sendActionsForControlEvents(inside ? TouchDragInside : TouchDragOutside);
}

void Control::touchesEnded(const Touch& t) {
  if (!enabled_ || !tracking_) return;
  // Tracking and highlight are dropped before the events go out, so actions find the control at
  // rest.
  tracking_ = false;
  setHighlighted(false);
  if (bounds().insetBy(-70, -70).contains(t.locationIn(this)))
    tappedInside(t);
  else
    sendActionsForControlEvents(TouchUpOutside);
}

void Control::touchesCancelled(const Touch&) {
  if (!tracking_) return;
  tracking_ = false;
  setHighlighted(false);
  sendActionsForControlEvents(TouchCancel);
}

void Control::tappedInside(const Touch&) { sendActionsForControlEvents(TouchUpInside); }

// ---- label ----

Label::Label() : Label(Rect{}) {}
Label::Label(const Rect& frame) : View(frame) {
  setUserInteractionEnabled(false);
  setBackgroundColor(Color::whiteColor());
}

Size Label::sizeThatFits(Size size) const {
  // A one-line label ignores the offered width. With more lines, a width of 0 falls back to the
  // label's own: a 200-wide label asked with {} is measured against 200.
  if (lines_ == 1) return measureText(text_, font_, 0, 1, lineBreak_);
  return measureText(text_, font_, size.width > 0 ? size.width : frame().width(), lines_, lineBreak_);
}

std::string Label::describe() const { return View::describe() + " text=" + quoted(text_); }

// ---- image view ----

ImageView::ImageView() : ImageView(Rect{}) {}
ImageView::ImageView(const Rect& frame) : View(frame) { setUserInteractionEnabled(false); }
ImageView::ImageView(const Image& image) : ImageView(Rect{}) {
  image_ = image;
  auto s = image.size();
  setFrame({0, 0, s.width, s.height});
}

Size ImageView::sizeThatFits(Size) const {
  auto s = image_.size();
  return {s.width, s.height};
}

std::string ImageView::describe() const {
  std::string s = View::describe();
  if (image_) {
    char buf[64];
    std::snprintf(buf, sizeof buf, " image=%gx%g", image_.size().width, image_.size().height);
    s += buf;
  } else {
    s += " image=none";
  }
  return s;
}

// ---- button ----

Button::Button() : Button(Rect{}) {}
Button::Button(const Rect& frame) : Control(frame) {}

std::shared_ptr<Button> Button::withType(ButtonType type) {
  auto b = std::make_shared<Button>();
  b->type_ = type;
  if (type == ButtonType::RoundedRect) {
    b->setBackgroundColor(Color::whiteColor());
    b->setCornerRadius(9);
    b->setBorderWidth(1);
    b->setBorderColor(Color::gray());
    // The fallback title colour is white and would vanish on this white fill.
    b->setTitleColor(Color::rgba(0.2, 0.3, 0.5));
  } else if (type != ButtonType::Custom) {
    b->setFrame({0, 0, 29, 31});
  }
  return b;
}

// A value set for another state is only stored; what shows changes when the current state resolves
// to it. The first title also brings the label into being, through refresh().
void Button::setTitle(const std::string& t, unsigned s) { titles_[s] = t; refresh(); }
void Button::setTitleColor(const Color& c, unsigned s) { titleColors_[s] = c; refresh(); }
void Button::setTitleShadowColor(const Color& c, unsigned s) { shadowColors_[s] = c; refresh(); }
void Button::setImage(const Image& i, unsigned s) { images_[s] = i; refresh(); }
void Button::setBackgroundImage(const Image& i, unsigned s) { backgrounds_[s] = i; refresh(); }

namespace {
template <class M, class V>
V lookup(const M& m, unsigned state, V fallback) {
  // Exact state, then highlighted/disabled/selected alone, then normal.
  if (auto it = m.find(state); it != m.end()) return it->second;
  // For highlighted plus selected, with values for selected and normal only, the exact search and
  // highlighted both miss, and selected is returned before normal is tried.
  for (unsigned s : {StateHighlighted, StateDisabled, StateSelected})
    if (state & s)
      if (auto it = m.find(s); it != m.end()) return it->second;
  if (auto it = m.find(StateNormal); it != m.end()) return it->second;
  return fallback;
}
}  // namespace

std::string Button::titleForState(unsigned s) const { return lookup(titles_, s, std::string()); }
Color Button::titleColorForState(unsigned s) const { return lookup(titleColors_, s, Color::whiteColor()); }
Image Button::imageForState(unsigned s) const { return lookup(images_, s, Image()); }
Image Button::backgroundImageForState(unsigned s) const { return lookup(backgrounds_, s, Image()); }

std::shared_ptr<Label> Button::titleLabel() {
  if (!titleLabel_) {
    titleLabel_ = std::make_shared<Label>();
    // A label starts with a white background, which would cover the button's own.
    titleLabel_->setBackgroundColor(Color::clear());
    titleLabel_->setFont(Font::boldSystemFont(15));
    titleLabel_->setTextAlignment(TextAlignment::Center);
    addSubview(titleLabel_);
    // titleLabel_ must be set by now: refresh() calls back here while it is null, which would
    // recurse without end.
    refresh();
  }
  return titleLabel_;
}

std::shared_ptr<ImageView> Button::imageView() {
  if (!imageView_) {
    imageView_ = std::make_shared<ImageView>();
    // Index 0 puts the image behind the title.
    insertSubview(imageView_, 0);
    refresh();
  }
  return imageView_;
}

void Button::refresh() {
  unsigned s = state();
  if (titleLabel_ || !titles_.empty()) {
    if (!titleLabel_) {
      titleLabel();  // creates and calls refresh again
      // The nested refresh has also done the image part and asked for layout.
      return;
    }
    titleLabel_->setText(titleForState(s));
    titleLabel_->setTextColor(titleColorForState(s));
    titleLabel_->setHidden(titleLabel_->text().empty());
  }
  if (imageView_ || !images_.empty()) {
    if (!imageView_) {
      imageView();
      return;
    }
    imageView_->setImage(imageForState(s));
    imageView_->setHidden(imageView_->image().isNull());
  }
  setNeedsLayout();
}

void Button::layoutSubviews() {
  Rect r = bounds().inset(contentInsets_);
  Size img = imageView_ && imageView_->image() ? Size{imageView_->image().size().width,
                                                       imageView_->image().size().height}
                                                 : Size{};
  Size txt = titleLabel_ && !titleLabel_->text().empty() ? titleLabel_->sizeThatFits({}) : Size{};
  // The image keeps its width and the title gives way. In a button 100 wide with no insets and a
  // 20-wide image, a title of 120 is cut to 80 and the pair starts at x = 0; a title of 40 makes
  // the total 60, so the image starts at 20 and the title at 40.
  txt.width = std::min(txt.width, std::max(0.0, r.width() - img.width));
  double total = img.width + txt.width;
  double x = r.x() + (r.width() - total) / 2;
  if (contentHorizontalAlignment() == ContentHorizontalAlignment::Left) x = r.x();
  if (contentHorizontalAlignment() == ContentHorizontalAlignment::Right) x = r.maxX() - total;
  if (imageView_) {
    // These insets apply after both positions are worked out, so they move or shrink the image
    // without shifting the title.
    imageView_->setFrame(Rect(x, r.y() + (r.height() - img.height) / 2, img.width, img.height).inset(imageInsets_));
  }
  if (titleLabel_) {
    titleLabel_->setFrame(
        Rect(x + img.width, r.y() + (r.height() - txt.height) / 2, txt.width, txt.height).inset(titleInsets_));
  }
}

Size Button::sizeThatFits(Size) const {
  // Reads the stored values, not the child views, so it works before those exist.
  Size img = imageForState(state()) ? Size{imageForState(state()).size().width, imageForState(state()).size().height}
                                    : Size{};
  Size txt{};
  if (!currentTitle().empty())
    txt = measureText(currentTitle(), titleLabel_ ? titleLabel_->font() : Font::boldSystemFont(15));
  Size bg{};
  if (auto b = currentBackgroundImage()) bg = {b.size().width, b.size().height};
  return {std::max(bg.width, img.width + txt.width + contentInsets_.left + contentInsets_.right),
          std::max({bg.height, img.height, txt.height}) + contentInsets_.top + contentInsets_.bottom};
}

std::string Button::describe() const {
  std::string s = View::describe();
  if (!currentTitle().empty()) s += " title=" + quoted(currentTitle());
  if (!isEnabled()) s += " disabled";
  if (isSelected()) s += " selected";
  return s;
}

// ---- text input ----

bool TextInput::beginEditing(View& self) {
  // Already focused: succeeds without asking or telling the delegate again.
  if (self.isFirstResponder()) return true;
  if (!self.canBecomeFirstResponder() || !self.window()) return false;
  if (!shouldBeginEditing()) return false;
  // Naming View's version bypasses any override, so one that leads here is not entered again.
  if (!self.View::becomeFirstResponder()) return false;
  // Set before the callback, so a delegate told of the start finds the flag up.
  editing_ = true;
  didBeginEditing();
  return true;
}

bool TextInput::endEditing(View& self) {
  // The delegate may drop the last other reference to the view during the callbacks.
  auto keep = self.shared_from_this();
  if (self.isFirstResponder()) {
    // A refusal leaves both the focus and the editing flag as they were.
    if (!canEndEditing()) return false;
    self.View::resignFirstResponder();
  }
  // Tested apart from the focus, so an input that has already lost focus still reports its end.
  // The flag is cleared first, so a callback that ends editing again does not report it twice.
  if (editing_) {
    editing_ = false;
    didEndEditing();
  }
  return true;
}

// ---- text field ----

TextField::TextField() : TextField(Rect{}) {}
TextField::TextField(const Rect& frame) : Control(frame) { setBackgroundColor(Color::clear()); }

bool TextField::isClearButtonShown() const {
  switch (clearMode_) {
    case TextFieldViewMode::Never: return false;
    case TextFieldViewMode::Always: return !text_.empty();
    case TextFieldViewMode::WhileEditing: return isEditing() && !text_.empty();
    case TextFieldViewMode::UnlessEditing: return !isEditing() && !text_.empty();
  }
  return false;
}

void TextField::clearText() {
  if (auto d = delegate(); d && !d->textFieldShouldClear(*this)) return;
  text_.clear();
  sendActionsForControlEvents(EditingChanged);
}

std::string TextField::displayText() const {
  if (!traits_.secureTextEntry) return text_;
  std::string out;
  // One bullet per character, not per byte: "é1" is three bytes but shows two.
  for (size_t i = 0, n = utf8Length(text_); i < n; ++i) out += "\u2022";
  return out;
}

bool TextField::shouldBeginEditing() {
  auto d = delegate();
  return !d || d->textFieldShouldBeginEditing(*this);
}

void TextField::didBeginEditing() {
  // Emptied before the delegate is told, so the delegate reads the cleared text.
  if (clearsOnBegin_) text_.clear();
  if (auto d = delegate()) d->textFieldDidBeginEditing(*this);
  sendActionsForControlEvents(EditingDidBegin);
}

bool TextField::shouldEndEditing() const {
  auto d = delegate();
  // The delegate takes a non-const field, while this question is asked from a const method.
  return !d || d->textFieldShouldEndEditing(const_cast<TextField&>(*this));
}

void TextField::didEndEditing() {
  if (auto d = delegate()) d->textFieldDidEndEditing(*this);
  sendActionsForControlEvents(EditingDidEnd);
}

void TextField::insertText(const std::string& s) {
  // Ranges are in bytes. Text is always added at the end, so the range is empty and sits at the
  // current size.
  if (auto d = delegate(); d && !d->shouldChangeCharactersInRange(*this, {text_.size(), 0}, s)) return;
  text_ += s;
  sendActionsForControlEvents(EditingChanged);
}

void TextField::deleteBackward() {
  if (text_.empty()) return;
  size_t at = lastCharStart(text_);
  // Covers the whole last character: for "a•" the range is {1, 3}.
  if (auto d = delegate(); d && !d->shouldChangeCharactersInRange(*this, {at, text_.size() - at}, "")) return;
  text_.erase(at);
  sendActionsForControlEvents(EditingChanged);
}

void TextField::pressReturn() {
  // The delegate or an action may release the field while Return is being handled.
  auto keep = shared_from_this();
  if (auto d = delegate(); d && !d->textFieldShouldReturn(*this)) return;
  // Only a target for this event makes Return give up focus here; otherwise that is left to the
  // delegate.
  if (hasActionsFor(EditingDidEndOnExit)) {
    sendActionsForControlEvents(EditingDidEndOnExit);
    resignFirstResponder();
  }
}

void TextField::tappedInside(const Touch& t) {
  Point p = t.locationIn(this);
  // The clear button takes the rightmost 29 points: x >= 171 in a field 200 wide. Such a tap
  // neither takes focus nor sends TouchUpInside.
  if (isClearButtonShown() && p.x >= bounds().width() - 29) {
    clearText();
    return;
  }
  becomeFirstResponder();
  sendActionsForControlEvents(TouchUpInside);
}

std::string TextField::describe() const {
  std::string s = View::describe();
  s += " text=" + quoted(displayText());
  if (!placeholder_.empty()) s += " placeholder=" + quoted(placeholder_);
  if (traits_.secureTextEntry) s += " secure";
  if (isEditing()) s += " editing";
  return s;
}

std::vector<std::string> TextField::searchableTexts() const {
  std::vector<std::string> out{placeholder_};
  // Secure text stays out, so a search cannot reveal it; displayText() masks it likewise.
  if (!traits_.secureTextEntry) out.push_back(text_);
  return out;
}

// ---- text view ----

TextView::TextView() : TextView(Rect{}) {}
TextView::TextView(const Rect& frame) : ScrollView(frame) { setBackgroundColor(Color::whiteColor()); }

void TextView::setText(const std::string& t) { text_ = t; }

void TextView::setTextViewDelegate(std::weak_ptr<TextViewDelegate> d) {
  tvDelegate_ = d;
  // One delegate serves both roles. The move comes last because the line above still needs the
  // pointer.
  setDelegate(std::move(d));
}

bool TextView::shouldBeginEditing() {
  auto d = textViewDelegate();
  return !d || d->textViewShouldBeginEditing(*this);
}

void TextView::didBeginEditing() {
  if (auto d = textViewDelegate()) d->textViewDidBeginEditing(*this);
}

bool TextView::shouldEndEditing() const {
  auto d = textViewDelegate();
  return !d || d->textViewShouldEndEditing(const_cast<TextView&>(*this));
}

void TextView::didEndEditing() {
  if (auto d = textViewDelegate()) d->textViewDidEndEditing(*this);
}

void TextView::replace(TextRange r, const std::string& s) {
  if (auto d = textViewDelegate(); d && !d->shouldChangeTextInRange(*this, r, s)) return;
  // Offsets are bytes. A location past the end throws std::out_of_range, while a length that runs
  // past it is cut short.
  text_.replace(r.location, r.length, s);
  // Fetched again, since the delegate may have been released or replaced since it was asked.
  if (auto d = textViewDelegate()) d->textViewDidChange(*this);
}

void TextView::insertText(const std::string& s) { replace({text_.size(), 0}, s); }

void TextView::deleteBackward() {
  if (text_.empty()) return;
  size_t at = lastCharStart(text_);
  replace({at, text_.size() - at}, "");
}

void TextView::touchesEnded(const Touch& t) {
  // An editable view spends the release on taking focus; the scroll view sees it only when the
  // text is read-only.
  if (editable_)
    becomeFirstResponder();
  else
    ScrollView::touchesEnded(t);
}

std::string TextView::describe() const {
  return ScrollView::describe() + " text=" + quoted(text_) + (isEditing() ? " editing" : "");
}

// ---- switch ----

Switch::Switch() : Switch(Rect{}) {}
// Only the origin of the given frame is used; the size is fixed.
Switch::Switch(const Rect& frame) : Control(Rect(frame.x(), frame.y(), 79, 27)) {}

// Sends no event: only a tap reports ValueChanged, so setting the switch from an action does not
// call back.
void Switch::setOn(bool on, bool) { on_ = on; }

void Switch::tappedInside(const Touch&) {
  on_ = !on_;
  sendActionsForControlEvents(ValueChanged | TouchUpInside);
}

std::string Switch::describe() const { return View::describe() + (on_ ? " on" : " off"); }

// ---- progress view ----

ProgressView::ProgressView(ProgressViewStyle style) : View(Rect(0, 0, 150, style == ProgressViewStyle::Bar ? 11 : 9)), style_(style) {}

void ProgressView::setProgress(double p) {
  // Values out of range are pinned: 1.5 becomes 1.
  progress_ = std::clamp(p, 0.0, 1.0);
}

std::string ProgressView::describe() const {
  char buf[32];
  std::snprintf(buf, sizeof buf, " progress=%.2f", progress_);
  return View::describe() + buf;
}

// ---- activity indicator ----

ActivityIndicator::ActivityIndicator(ActivityIndicatorStyle style) : style_(style) {
  setStyle(style);
  setUserInteractionEnabled(false);
  setHidden(true);
}

void ActivityIndicator::setStyle(ActivityIndicatorStyle s) {
  style_ = s;
  double side = s == ActivityIndicatorStyle::WhiteLarge ? 37 : 20;
  Point c = center();
  // Resizes about the centre: with the centre at (50, 50), the side of 37 puts the origin at
  // (31.5, 31.5).
  setFrame({c.x - side / 2, c.y - side / 2, side, side});
}

void ActivityIndicator::startAnimating() {
  animating_ = true;
  setHidden(false);
}

void ActivityIndicator::stopAnimating() {
  animating_ = false;
  if (hidesWhenStopped_) setHidden(true);
}

void ActivityIndicator::setHidesWhenStopped(bool b) {
  hidesWhenStopped_ = b;
  // Takes effect at once: turning this on hides an indicator already stopped, and turning it off
  // shows it even when it is not animating.
  if (b && !animating_) setHidden(true);
  if (!b) setHidden(false);
}

std::string ActivityIndicator::describe() const {
  return View::describe() + (animating_ ? " animating" : " stopped");
}

// ---- page control ----

PageControl::PageControl() : PageControl(Rect{}) {}
PageControl::PageControl(const Rect& frame) : Control(frame) {}

void PageControl::setNumberOfPages(int n) {
  pages_ = std::max(0, n);
  // With no pages the inner max keeps the upper bound at 0, since std::clamp needs low <= high.
  // Going from 5 pages to 3 while on page 4 moves to page 2, without an event.
  current_ = std::clamp(current_, 0, std::max(0, pages_ - 1));
}

void PageControl::setCurrentPage(int p) { current_ = std::clamp(p, 0, std::max(0, pages_ - 1)); }

void PageControl::tappedInside(const Touch& t) {
  Point p = t.locationIn(this);
  int before = current_;
  // The left half steps back, the right half forward. On the last of 3 pages a right tap asks for
  // 3, is pinned to 2, and so sends no ValueChanged.
  setCurrentPage(p.x < bounds().width() / 2 ? current_ - 1 : current_ + 1);
  if (current_ != before) sendActionsForControlEvents(ValueChanged);
  sendActionsForControlEvents(TouchUpInside);
}

std::string PageControl::describe() const {
  // The page counts from zero: the first of three prints as "page=0/3".
  return View::describe() + " page=" + std::to_string(current_) + "/" + std::to_string(pages_);
}

}  // namespace vond::platform
