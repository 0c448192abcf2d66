#pragma once
// Feedback of the signed-in user: a free text and an optional contact, sent
// in one synchronous GET whose query carries eight named pairs in a fixed
// order, each value percent-encoded once, so "&", "=", "#" and "+" in the
// texts arrive as typed. A success shows a toast and goes back 3.0 s later;
// a failure keeps the texts for another try. Main thread: the request
// blocks it while it runs.
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/ui/Controls.h"
#include "platform/ui/ViewController.h"
#include "shell/ToastAlertViewEx.h"

namespace vond {

class FeedBackViewController : public platform::ViewController, public platform::TextViewDelegate {
 public:
  static constexpr int kContactTag = 1000;
  static constexpr int kContentTag = 1001;
  static constexpr double kPopDelay = 3.0;

  static std::shared_ptr<FeedBackViewController> createWithUserAccount(const std::string& account);
  std::string className() const override { return "FeedBackViewController"; }

  // The done button: nothing for an empty content, else the request.
  void commitTheFeedback();
  void commitData();
  void commitFeedCallback();
  void popView();
  void dismissKeyBoard();

  // The query's pairs in order, values as typed (not yet encoded).
  std::vector<std::pair<std::string, std::string>> feedbackPairs() const;

  const std::string& userAccount() const { return userAccount_; }
  std::shared_ptr<platform::TextView> theTextView() const { return theTextView_; }
  std::shared_ptr<platform::TextView> contactText() const { return contactText_; }
  // The body of the last answer; nullopt after a failed one.
  const std::optional<std::string>& receivedData() const { return receivedData_; }

  void loadView() override;
  void viewDidLoad() override;
  void willAnimateRotationToInterfaceOrientation(platform::InterfaceOrientation o,
                                                 double duration) override;

  void textViewDidBeginEditing(platform::TextView& view) override;
  void textViewDidEndEditing(platform::TextView& view) override;
  bool shouldChangeTextInRange(platform::TextView& view, platform::TextRange range,
                               const std::string& replacement) override;

 protected:
  explicit FeedBackViewController(std::string account) : userAccount_(std::move(account)) {}

 private:
  void init();
  void layoutFor(platform::InterfaceOrientation o);
  std::shared_ptr<platform::Toolbar> createToolBarWithTextViewTag();
  std::shared_ptr<platform::TextView> makeTextView(int tag);

  std::shared_ptr<platform::TextView> theTextView_, contactText_;
  std::string userAccount_;
  std::optional<std::string> receivedData_ = std::string();
  std::shared_ptr<ToastAlertViewEx> alert_;
  int textViewTag_ = 0;
  // Where the view rests while no text view has moved it (phone only).
  std::optional<double> restY_;
  std::shared_ptr<platform::Label> feedbackLabel_, contactLabel_;
};

}  // namespace vond
