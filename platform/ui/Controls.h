/*
 * Holds the state of the basic widgets and connects touches and typing to application code. For
 * controls, a touch lifted inside reaches the virtual tappedInside(), and results leave as event
 * bits sent to the registered actions. Text field and text view add TextInput as a second base, so
 * their responder calls run through one shared set of focus steps that puts its questions to
 * virtual hooks. Delegates are held weakly, so whoever sets one must keep it alive. Many inline
 * setters just store a value, while those of Button also ask for a layout or a refresh.
 */
#pragma once
// Controls: the control base with target/action per event, and the label,
// button, image view, text field, text view, switch, progress view,
// activity indicator and page control.
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/ui/ScrollView.h"
#include "platform/ui/View.h"

namespace vond::platform {

// Each event is one bit, so a single registration can cover several: TouchDown | TouchUpInside is
// 1 + 64 = 65. The enum is unscoped and based on unsigned, so such a combination passes straight
// into the unsigned masks that Control takes.
enum ControlEvent : unsigned {
  TouchDown = 1 << 0,
  TouchDownRepeat = 1 << 1,
  TouchDragInside = 1 << 2,
  TouchDragOutside = 1 << 3,
  TouchUpInside = 1 << 6,
  TouchUpOutside = 1 << 7,
  TouchCancel = 1 << 8,
  ValueChanged = 1 << 12,
  EditingDidBegin = 1 << 16,
  EditingChanged = 1 << 17,
  EditingDidEnd = 1 << 18,
  EditingDidEndOnExit = 1 << 19,
  // Covers bits 0 to 11. ValueChanged is bit 12 (0x1000) and the editing events start at bit 16,
  // so a target registered with this mask does not match them.
  AllTouchEvents = 0x0FFF,
  AllEvents = 0xFFFFFFFF,
};

// States are bits as well and can hold together: highlighted and selected is 1 + 4 = 5.
// StateNormal is the absence of bits, so test for it with == 0, since masking with it gives 0 for
// any state.
enum ControlState : unsigned { StateNormal = 0, StateHighlighted = 1, StateDisabled = 2, StateSelected = 4 };

enum class ContentVerticalAlignment { Center, Top, Bottom, Fill };
enum class ContentHorizontalAlignment { Center, Left, Right, Fill };

// Targets and state flags live here, while the look is left to subclasses. The flag setters are
// virtual so that a subclass can react to a change even when it is made through a Control
// reference.
class Control : public View {
 public:
  using Action = std::function<void(Control& sender)>;
  using View::View;
  std::string className() const override { return "Control"; }
  // Compares with its own name, then asks the base, so a Button answers yes to "Button", to
  // "Control" and to whatever View accepts. A new subclass needs its own pair of className() and
  // isKindOf(), or it passes for its base.
  bool isKindOf(const std::string& n) const override { return n == "Control" || View::isKindOf(n); }

  // Returns an id for removeTarget.
  int addTarget(Action action, unsigned events);
  // For handlers that do not need the sender. The compiler chooses by what the callable accepts: a
  // lambda without parameters lands here, one taking Control& lands in the overload above. A
  // callable that accepts both forms, or a bare nullptr, is ambiguous and must be wrapped in the
  // wanted std::function type first.
  int addTarget(std::function<void()> action, unsigned events);
  void removeTarget(int id);
  void removeAllTargets();
  bool hasActionsFor(unsigned events) const;
  void sendActionsForControlEvents(unsigned events);

  bool isEnabled() const { return enabled_; }
  // Stores the flag and nothing more: no event is sent and a touch in progress is not cancelled
  // here. An override should call this version, because the private flag cannot be written from a
  // subclass.
  virtual void setEnabled(bool b) { enabled_ = b; }
  bool isSelected() const { return selected_; }
  virtual void setSelected(bool b) { selected_ = b; }
  bool isHighlighted() const { return highlighted_; }
  virtual void setHighlighted(bool b) { highlighted_ = b; }
  // Button hands this value to its ForState lookups to pick the current title, colour and images,
  // so the numbers must keep agreeing with ControlState.
  unsigned state() const;
  ContentVerticalAlignment contentVerticalAlignment() const { return vAlign_; }
  void setContentVerticalAlignment(ContentVerticalAlignment a) { vAlign_ = a; }
  ContentHorizontalAlignment contentHorizontalAlignment() const { return hAlign_; }
  void setContentHorizontalAlignment(ContentHorizontalAlignment a) { hAlign_ = a; }
  // Read-only for subclasses and callers, as the flag is private and has no setter.
  bool isTracking() const { return tracking_; }

  std::shared_ptr<View> hitTest(Point p) override;
  void touchesBegan(const Touch& t) override;
  void touchesMoved(const Touch& t) override;
  void touchesEnded(const Touch& t) override;
  void touchesCancelled(const Touch& t) override;

 protected:
  // A touch lifted inside: the default sends TouchUpInside.
  virtual void tappedInside(const Touch& t);

 private:
  // One registration. The mask lets a single entry and a single id stand for several events, so
  // removing by id drops the action for all of them together.
  struct Target {
    int id;
    unsigned events;
    Action action;
  };
  // Actions receive the control itself and may add or remove targets on it, so code that walks
  // this vector while calling them has to allow for the vector changing during the loop.
  std::vector<Target> targets_;
  int nextId_ = 1;
  // The flags are independent: a control can be disabled and selected at once, which is why the
  // state is a mask and not a single choice.
  bool enabled_ = true, selected_ = false, highlighted_ = false, tracking_ = false;
  ContentVerticalAlignment vAlign_ = ContentVerticalAlignment::Center;
  ContentHorizontalAlignment hAlign_ = ContentHorizontalAlignment::Center;
};

// A store of text attributes that other code reads through the getters. The inline setters leave
// the frame alone, so after changing text or font a caller that wants a fitting label has to ask
// sizeThatFits() and set the size itself.
class Label : public View {
 public:
  Label();
  explicit Label(const Rect& frame);
  std::string className() const override { return "Label"; }
  bool isKindOf(const std::string& n) const override { return n == "Label" || View::isKindOf(n); }

  const std::string& text() const { return text_; }
  void setText(const std::string& t) { text_ = t; }
  const Font& font() const { return font_; }
  void setFont(const Font& f) { font_ = f; }
  const Color& textColor() const { return textColor_; }
  void setTextColor(const Color& c) { textColor_ = c; }
  const Color& highlightedTextColor() const { return highlightedTextColor_; }
  void setHighlightedTextColor(const Color& c) { highlightedTextColor_ = c; }
  bool isHighlighted() const { return highlighted_; }
  void setHighlighted(bool b) { highlighted_ = b; }
  bool isEnabled() const { return enabled_; }
  void setEnabled(bool b) { enabled_ = b; }
  TextAlignment textAlignment() const { return alignment_; }
  void setTextAlignment(TextAlignment a) { alignment_ = a; }
  int numberOfLines() const { return lines_; }
  // Negative counts are raised to 0, so -2 is stored as 0. Readers of numberOfLines() therefore
  // need to handle 0 but no negative value.
  void setNumberOfLines(int n) { lines_ = std::max(0, n); }
  LineBreakMode lineBreakMode() const { return lineBreak_; }
  void setLineBreakMode(LineBreakMode m) { lineBreak_ = m; }
  const std::optional<Color>& shadowColor() const { return shadowColor_; }
  // Passing nullopt removes the colour. The optional keeps "no shadow colour" apart from every
  // real colour, including a fully transparent one.
  void setShadowColor(std::optional<Color> c) { shadowColor_ = std::move(c); }
  Size shadowOffset() const { return shadowOffset_; }
  void setShadowOffset(Size s) { shadowOffset_ = s; }
  bool adjustsFontSizeToFitWidth() const { return adjustsFont_; }
  void setAdjustsFontSizeToFitWidth(bool b) { adjustsFont_ = b; }
  double minimumFontSize() const { return minFont_; }
  void setMinimumFontSize(double s) { minFont_ = s; }
  // The colour the text is drawn in now (highlighted or not).
  const Color& currentTextColor() const { return highlighted_ ? highlightedTextColor_ : textColor_; }

  // Measured with pango: one line unbounded, or wrapped at the current width.
  Size sizeThatFits(Size size) const override;
  std::string describe() const override;
  // Gives one entry even for an empty label, namely an empty string, so callers cannot take a
  // non-empty list to mean that there is text.
  std::vector<std::string> searchableTexts() const override { return {text_}; }

 private:
  std::string text_;
  Font font_ = Font::systemFont(17);
  Color textColor_ = Color::black();
  // With the defaults, highlighting turns the text from black to white. A label that is
  // highlighted on a white background needs another colour here to stay readable.
  Color highlightedTextColor_ = Color::whiteColor();
  bool highlighted_ = false, enabled_ = true;
  TextAlignment alignment_ = TextAlignment::Left;
  int lines_ = 1;
  LineBreakMode lineBreak_ = LineBreakMode::TailTruncation;
  std::optional<Color> shadowColor_;
  Size shadowOffset_{0, -1};
  bool adjustsFont_ = false;
  double minFont_ = 0;
};

class ImageView : public View {
 public:
  ImageView();
  explicit ImageView(const Rect& frame);
  // Sized to the image (in points), at the origin.
  explicit ImageView(const Image& image);
  std::string className() const override { return "ImageView"; }
  bool isKindOf(const std::string& n) const override { return n == "ImageView" || View::isKindOf(n); }
  const Image& image() const { return image_; }
  // Replacing the image keeps the current frame. Only construction from an Image takes the size
  // from the picture.
  void setImage(const Image& i) { image_ = i; }
  const Image& highlightedImage() const { return highlightedImage_; }
  void setHighlightedImage(const Image& i) { highlightedImage_ = i; }
  bool isHighlighted() const { return highlighted_; }
  void setHighlighted(bool b) { highlighted_ = b; }
  // The && binds tighter than the ?:, so both conditions must hold for the highlighted image to be
  // chosen. Highlighting a view that has no highlighted image keeps showing the normal one. The
  // result is itself empty when image_ was never set, so test it before drawing.
  const Image& currentImage() const { return highlighted_ && highlightedImage_ ? highlightedImage_ : image_; }
  Size sizeThatFits(Size) const override;
  std::string describe() const override;

 private:
  Image image_, highlightedImage_;
  bool highlighted_ = false;
};

enum class ButtonType { Custom, RoundedRect, DetailDisclosure, InfoLight, InfoDark, ContactAdd };

// Keeps titles, colours and images per state and presents them through a label and an image view.
// The maps are the source of truth and the current... getters look the value up on each call, so a
// state change needs no copying between entries.
class Button : public Control {
 public:
  Button();
  explicit Button(const Rect& frame);
  // The way to get a button of another type: type_ starts as Custom and has no public setter.
  static std::shared_ptr<Button> withType(ButtonType type);
  std::string className() const override { return "Button"; }
  bool isKindOf(const std::string& n) const override { return n == "Button" || Control::isKindOf(n); }

  ButtonType buttonType() const { return type_; }
  // The state is the key under which the title is kept, and the default argument fills the entry
  // that other states fall back to. With setTitle("Play") and setTitle("Stop", StateSelected), a
  // selected button looks up key 4 and finds "Stop", while a highlighted one finds nothing under
  // key 1 and shows "Play".
  void setTitle(const std::string& t, unsigned state = StateNormal);
  void setTitleColor(const Color& c, unsigned state = StateNormal);
  void setTitleShadowColor(const Color& c, unsigned state = StateNormal);
  void setImage(const Image& i, unsigned state = StateNormal);
  void setBackgroundImage(const Image& i, unsigned state = StateNormal);
  // For a state, falling back to the normal state's value.
  std::string titleForState(unsigned state) const;
  Color titleColorForState(unsigned state) const;
  Image imageForState(unsigned state) const;
  Image backgroundImageForState(unsigned state) const;
  std::string currentTitle() const { return titleForState(state()); }
  Color currentTitleColor() const { return titleColorForState(state()); }
  Image currentImage() const { return imageForState(state()); }
  Image currentBackgroundImage() const { return backgroundImageForState(state()); }

  // Good for styling the label. Setting its text directly does not touch titles_, so
  // currentTitle() and searchableTexts() would go on answering with the old title; use setTitle()
  // for that.
  std::shared_ptr<Label> titleLabel();
  std::shared_ptr<ImageView> imageView();
  EdgeInsets contentEdgeInsets() const { return contentInsets_; }
  // Insets affect where the subviews go, so the setter requests a layout. Without the request the
  // new value would wait until something else caused one.
  void setContentEdgeInsets(EdgeInsets e) { contentInsets_ = e; setNeedsLayout(); }
  EdgeInsets titleEdgeInsets() const { return titleInsets_; }
  void setTitleEdgeInsets(EdgeInsets e) { titleInsets_ = e; setNeedsLayout(); }
  EdgeInsets imageEdgeInsets() const { return imageInsets_; }
  void setImageEdgeInsets(EdgeInsets e) { imageInsets_ = e; setNeedsLayout(); }
  bool showsTouchWhenHighlighted() const { return showsTouch_; }
  void setShowsTouchWhenHighlighted(bool b) { showsTouch_ = b; }
  bool adjustsImageWhenHighlighted() const { return adjustsImage_; }
  void setAdjustsImageWhenHighlighted(bool b) { adjustsImage_ = b; }

  // The base call must come first: it stores the flag that state() depends on, so refresh() works
  // from the new state. In the opposite order the button would be refreshed for the state it is
  // leaving.
  void setEnabled(bool b) override { Control::setEnabled(b); refresh(); }
  void setSelected(bool b) override { Control::setSelected(b); refresh(); }
  void setHighlighted(bool b) override { Control::setHighlighted(b); refresh(); }
  void layoutSubviews() override;
  Size sizeThatFits(Size size) const override;
  std::string describe() const override;
  // Only the title of the present state is offered, so a title set for the selected state cannot
  // be found until the button is selected.
  std::vector<std::string> searchableTexts() const override { return {currentTitle()}; }

 private:
  void refresh();
  ButtonType type_ = ButtonType::Custom;
  // Sparse maps keyed by state mask: an absent key means "use the normal state's value", which is
  // different from a stored empty string.
  std::map<unsigned, std::string> titles_;
  std::map<unsigned, Color> titleColors_, shadowColors_;
  std::map<unsigned, Image> images_, backgrounds_;
  std::shared_ptr<Label> titleLabel_;
  std::shared_ptr<ImageView> imageView_;
  EdgeInsets contentInsets_, titleInsets_, imageInsets_;
  bool showsTouch_ = false, adjustsImage_ = true;
};

enum class TextBorderStyle { None, Line, Bezel, RoundedRect };
enum class TextFieldViewMode { Never, WhileEditing, UnlessEditing, Always };
enum class KeyboardType { Default, ASCIICapable, NumbersAndPunctuation, URL, NumberPad, PhonePad, NamePhonePad,
                          EmailAddress };
enum class ReturnKeyType { Default, Go, Google, Join, Next, Route, Search, Send, Yahoo, Done, EmergencyCall };
enum class AutocapitalizationType { None, Words, Sentences, AllCharacters };
enum class AutocorrectionType { Default, No, Yes };

// A range of UTF-8 bytes of a text.
struct TextRange {
  // Counts bytes, not characters. In "aéb" the letter é takes two bytes, so removing it means
  // location 1 and length 2. A range that cuts through a character leaves invalid UTF-8 behind.
  // Length 0 marks an insertion point.
  size_t location = 0, length = 0;
};

class TextField;
// Every question defaults to yes and every notification does nothing, so a delegate overrides just
// the calls it cares about, and one that overrides nothing leaves editing unrestricted.
class TextFieldDelegate {
 public:
  virtual ~TextFieldDelegate() = default;
  virtual bool textFieldShouldBeginEditing(TextField&) { return true; }
  virtual void textFieldDidBeginEditing(TextField&) {}
  virtual bool textFieldShouldEndEditing(TextField&) { return true; }
  virtual void textFieldDidEndEditing(TextField&) {}
  virtual bool shouldChangeCharactersInRange(TextField&, TextRange, const std::string& /*replacement*/) {
    return true;
  }
  virtual bool textFieldShouldClear(TextField&) { return true; }
  virtual bool textFieldShouldReturn(TextField&) { return true; }
};

// Text input traits shared by fields and text views.
struct TextInputTraits {
  KeyboardType keyboardType = KeyboardType::Default;
  ReturnKeyType returnKeyType = ReturnKeyType::Default;
  // Capitalizing sentences is the starting value, not None, so a field for names of accounts or
  // for mail addresses has to switch it off explicitly.
  AutocapitalizationType autocapitalization = AutocapitalizationType::Sentences;
  AutocorrectionType autocorrection = AutocorrectionType::Default;
  bool secureTextEntry = false;
};

// What the window asks of whatever takes typed text, and the focus steps
// text fields and text views share: becoming first responder starts
// editing unless the delegate refuses, resigning ends it unless the delegate
// refuses, and isEditing() follows.
class TextInput {
 public:
  virtual ~TextInput() = default;
  virtual void insertText(const std::string& text) = 0;
  virtual void deleteBackward() = 0;
  virtual void pressReturn() = 0;
  // Null means there is no accessory, so callers must check before using it.
  virtual std::shared_ptr<View> inputAccessoryView() const { return nullptr; }
  bool isEditing() const { return editing_; }

 protected:
  // Each kind answers these from its own delegate (and control events).
  virtual bool shouldBeginEditing() { return true; }
  virtual void didBeginEditing() {}
  // Const because canResignFirstResponder() asks it as well. The question can thus come up without
  // editing ending afterwards, and more than once, so an override should only answer and leave the
  // clean-up to didEndEditing().
  virtual bool shouldEndEditing() const { return true; }
  virtual void didEndEditing() {}
  // The bodies of becomeFirstResponder, canResignFirstResponder and
  // resignFirstResponder for the view `self` (this object).
  bool beginEditing(View& self);
  // While nothing is being edited the || stops at its first half and the answer is yes without
  // asking the delegate. A delegate can therefore hold on to the focus only during editing.
  bool canEndEditing() const { return !editing_ || shouldEndEditing(); }
  bool endEditing(View& self);

 private:
  // Private, so a subclass cannot change it directly and has to go through beginEditing() and
  // endEditing(). That keeps the flag in step with the calls to the hooks.
  bool editing_ = false;
};

// Control supplies the enabled state and the events, TextInput the typing and focus steps.
// TextInput is not a View, which is why the responder overrides below pass *this along.
class TextField : public Control, public TextInput {
 public:
  TextField();
  explicit TextField(const Rect& frame);
  std::string className() const override { return "TextField"; }
  bool isKindOf(const std::string& n) const override { return n == "TextField" || Control::isKindOf(n); }

  const std::string& text() const { return text_; }
  // Setting the text from code asks no delegate and sends no EditingChanged, so a caller whose
  // other parts depend on that event must update them itself.
  void setText(const std::string& t) { text_ = t; }
  const std::string& placeholder() const { return placeholder_; }
  void setPlaceholder(const std::string& p) { placeholder_ = p; }
  const Font& font() const { return font_; }
  void setFont(const Font& f) { font_ = f; }
  const Color& textColor() const { return textColor_; }
  void setTextColor(const Color& c) { textColor_ = c; }
  TextAlignment textAlignment() const { return alignment_; }
  void setTextAlignment(TextAlignment a) { alignment_ = a; }
  TextBorderStyle borderStyle() const { return borderStyle_; }
  void setBorderStyle(TextBorderStyle s) { borderStyle_ = s; }
  TextFieldViewMode clearButtonMode() const { return clearMode_; }
  void setClearButtonMode(TextFieldViewMode m) { clearMode_ = m; }
  bool isClearButtonShown() const;
  // The clear button's tap: empties the field when the delegate agrees.
  void clearText();
  TextInputTraits& traits() { return traits_; }
  const TextInputTraits& traits() const { return traits_; }
  bool isSecureTextEntry() const { return traits_.secureTextEntry; }
  // Affects what is shown, not what is stored: text() still returns the plain characters, so code
  // that displays or logs a field should use displayText().
  void setSecureTextEntry(bool b) { traits_.secureTextEntry = b; }
  void setKeyboardType(KeyboardType k) { traits_.keyboardType = k; }
  void setReturnKeyType(ReturnKeyType r) { traits_.returnKeyType = r; }
  void setAutocapitalizationType(AutocapitalizationType a) { traits_.autocapitalization = a; }
  void setAutocorrectionType(AutocorrectionType a) { traits_.autocorrection = a; }
  bool clearsOnBeginEditing() const { return clearsOnBegin_; }
  void setClearsOnBeginEditing(bool b) { clearsOnBegin_ = b; }
  // Kept as a weak reference, so the field does not prolong the delegate's life and the two can
  // refer to each other without a cycle. A delegate owned only by a temporary pointer is gone as
  // soon as that pointer is.
  void setDelegate(std::weak_ptr<TextFieldDelegate> d) { delegate_ = std::move(d); }
  // Null when no delegate was set or it has been destroyed. Keep the returned pointer for the
  // length of a call, so that the delegate cannot disappear in the middle of it.
  std::shared_ptr<TextFieldDelegate> delegate() const { return delegate_.lock(); }
  // The text as shown: masked with one bullet per character when secure.
  std::string displayText() const;
  void setInputAccessoryView(std::shared_ptr<View> v) { accessory_ = std::move(v); }
  std::shared_ptr<View> inputAccessoryView() const override { return accessory_; }

  // A disabled field says no to new focus. Disabling a field that is being edited does not end the
  // editing, because setEnabled() only stores the flag; resign first if it should stop.
  bool canBecomeFirstResponder() const override { return isEnabled(); }
  bool becomeFirstResponder() override { return beginEditing(*this); }
  bool resignFirstResponder() override { return endEditing(*this); }
  bool canResignFirstResponder() const override { return canEndEditing(); }
  void insertText(const std::string& text) override;
  void deleteBackward() override;
  void pressReturn() override;
  std::string describe() const override;
  std::vector<std::string> searchableTexts() const override;

 protected:
  void tappedInside(const Touch& t) override;
  bool shouldBeginEditing() override;
  void didBeginEditing() override;
  bool shouldEndEditing() const override;
  void didEndEditing() override;

 private:
  // Window can use the private and protected members, so check its code too when changing them.
  friend class Window;
  std::string text_, placeholder_;
  Font font_ = Font::systemFont(17);
  Color textColor_ = Color::black();
  TextAlignment alignment_ = TextAlignment::Left;
  TextBorderStyle borderStyle_ = TextBorderStyle::None;
  TextFieldViewMode clearMode_ = TextFieldViewMode::Never;
  TextInputTraits traits_;
  bool clearsOnBegin_ = false;
  std::weak_ptr<TextFieldDelegate> delegate_;
  // Shared ownership: an accessory that holds a shared_ptr back to this field would keep both
  // alive, so it should refer to the field weakly.
  std::shared_ptr<View> accessory_;
};

class TextView;
// Extends the scroll delegate because a text view is also a scroll view, so one object can answer
// for both scrolling and editing.
class TextViewDelegate : public ScrollViewDelegate {
 public:
  virtual bool textViewShouldBeginEditing(TextView&) { return true; }
  virtual void textViewDidBeginEditing(TextView&) {}
  virtual bool textViewShouldEndEditing(TextView&) { return true; }
  virtual void textViewDidEndEditing(TextView&) {}
  virtual bool shouldChangeTextInRange(TextView&, TextRange, const std::string& /*replacement*/) { return true; }
  virtual void textViewDidChange(TextView&) {}
};

// Unlike TextField this is not a Control: it has no enabled flag and no targets, so changes are
// reported through the delegate, and editable_ decides whether it may take the focus.
class TextView : public ScrollView, public TextInput {
 public:
  TextView();
  explicit TextView(const Rect& frame);
  std::string className() const override { return "TextView"; }
  bool isKindOf(const std::string& n) const override { return n == "TextView" || ScrollView::isKindOf(n); }

  const std::string& text() const { return text_; }
  void setText(const std::string& t);
  const Font& font() const { return font_; }
  void setFont(const Font& f) { font_ = f; }
  const Color& textColor() const { return textColor_; }
  void setTextColor(const Color& c) { textColor_ = c; }
  TextAlignment textAlignment() const { return alignment_; }
  void setTextAlignment(TextAlignment a) { alignment_ = a; }
  bool isEditable() const { return editable_; }
  // Just stores the flag. Editing already under way continues until the view resigns.
  void setEditable(bool b) { editable_ = b; }
  TextInputTraits& traits() { return traits_; }
  void setReturnKeyType(ReturnKeyType r) { traits_.returnKeyType = r; }
  void setKeyboardType(KeyboardType k) { traits_.keyboardType = k; }
  void setTextViewDelegate(std::weak_ptr<TextViewDelegate> d);
  std::shared_ptr<TextViewDelegate> textViewDelegate() const { return tvDelegate_.lock(); }
  void setInputAccessoryView(std::shared_ptr<View> v) { accessory_ = std::move(v); }
  std::shared_ptr<View> inputAccessoryView() const override { return accessory_; }

  bool canBecomeFirstResponder() const override { return editable_; }
  bool becomeFirstResponder() override { return beginEditing(*this); }
  bool resignFirstResponder() override { return endEditing(*this); }
  bool canResignFirstResponder() const override { return canEndEditing(); }
  void insertText(const std::string& text) override;
  void deleteBackward() override;
  // Return is ordinary input here: the line break takes the same path as typed text, including
  // whatever checks insertText() makes, and the view is not asked to resign.
  void pressReturn() override { insertText("\n"); }
  void touchesEnded(const Touch& t) override;
  std::string describe() const override;
  std::vector<std::string> searchableTexts() const override { return {text_}; }

 protected:
  bool shouldBeginEditing() override;
  void didBeginEditing() override;
  bool shouldEndEditing() const override;
  void didEndEditing() override;

 private:
  void replace(TextRange r, const std::string& s);
  std::string text_;
  Font font_ = Font::systemFont(17);
  Color textColor_ = Color::black();
  TextAlignment alignment_ = TextAlignment::Left;
  bool editable_ = true;
  TextInputTraits traits_;
  std::weak_ptr<TextViewDelegate> tvDelegate_;
  std::shared_ptr<View> accessory_;
};

// Its tappedInside() takes the place of the one in Control, so TouchUpInside has to be sent from
// there too, or targets registered for it would hear nothing.
class Switch : public Control {
 public:
  Switch();
  explicit Switch(const Rect& frame);
  std::string className() const override { return "Switch"; }
  bool isKindOf(const std::string& n) const override { return n == "Switch" || Control::isKindOf(n); }
  bool isOn() const { return on_; }
  void setOn(bool on, bool animated = false);
  std::string describe() const override;

 protected:
  // Toggles, then sends ValueChanged and TouchUpInside.
  void tappedInside(const Touch& t) override;

 private:
  bool on_ = false;
};

enum class ProgressViewStyle { Default, Bar };

class ProgressView : public View {
 public:
  explicit ProgressView(ProgressViewStyle style = ProgressViewStyle::Default);
  std::string className() const override { return "ProgressView"; }
  bool isKindOf(const std::string& n) const override { return n == "ProgressView" || View::isKindOf(n); }
  ProgressViewStyle style() const { return style_; }
  void setStyle(ProgressViewStyle s) { style_ = s; }
  double progress() const { return progress_; }
  void setProgress(double p);
  std::string describe() const override;

 private:
  // Has no initial value here, so each constructor must set it.
  ProgressViewStyle style_;
  double progress_ = 0;
};

enum class ActivityIndicatorStyle { WhiteLarge, White, Gray };

class ActivityIndicator : public View {
 public:
  // The default argument makes this the default constructor as well, and explicit stops a bare
  // style value from turning into an indicator by itself.
  explicit ActivityIndicator(ActivityIndicatorStyle style = ActivityIndicatorStyle::White);
  std::string className() const override { return "ActivityIndicator"; }
  bool isKindOf(const std::string& n) const override { return n == "ActivityIndicator" || View::isKindOf(n); }
  ActivityIndicatorStyle style() const { return style_; }
  void setStyle(ActivityIndicatorStyle s);
  void startAnimating();
  void stopAnimating();
  bool isAnimating() const { return animating_; }
  bool hidesWhenStopped() const { return hidesWhenStopped_; }
  void setHidesWhenStopped(bool b);
  std::string describe() const override;

 private:
  ActivityIndicatorStyle style_;
  // A new indicator is stopped, so it needs startAnimating() before isAnimating() is true.
  bool animating_ = false, hidesWhenStopped_ = true;
};

class PageControl : public Control {
 public:
  PageControl();
  explicit PageControl(const Rect& frame);
  std::string className() const override { return "PageControl"; }
  bool isKindOf(const std::string& n) const override { return n == "PageControl" || Control::isKindOf(n); }
  int numberOfPages() const { return pages_; }
  void setNumberOfPages(int n);
  int currentPage() const { return current_; }
  void setCurrentPage(int p);
  bool hidesForSinglePage() const { return hidesForSingle_; }
  void setHidesForSinglePage(bool b) { hidesForSingle_ = b; }
  bool defersCurrentPageDisplay() const { return defers_; }
  void setDefersCurrentPageDisplay(bool b) { defers_ = b; }
  std::string describe() const override;

 protected:
  // A tap on the left half steps back a page, on the right half forward.
  void tappedInside(const Touch& t) override;

 private:
  // With no pages the current page is 0 as well, so check numberOfPages() before using
  // currentPage() as an index.
  int pages_ = 0, current_ = 0;
  bool hidesForSingle_ = false, defers_ = false;
};

}  // namespace vond::platform
