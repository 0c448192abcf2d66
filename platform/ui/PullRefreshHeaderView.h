#pragma once
// The header above a table's first row that turns a pull past its height
// into a refresh. Main thread only; its delegate is not kept alive.
#include <memory>
#include <optional>

#include "platform/ui/Controls.h"
#include "platform/ui/ScrollView.h"

namespace vond::platform {

// The header shown above a table's first row that turns a pull past its
// height into a refresh: "pull down to refresh", "release to refresh",
// "loading" and the last-update time.
class PullRefreshHeaderView;
class PullRefreshHeaderDelegate {
 public:
  virtual ~PullRefreshHeaderDelegate() = default;
  virtual void refreshHeaderDidTriggerRefresh(PullRefreshHeaderView&) = 0;
  virtual bool refreshHeaderDataSourceIsLoading(PullRefreshHeaderView&) = 0;
  // The time shown as the last update (seconds since 1970); nullopt hides it.
  virtual std::optional<double> refreshHeaderDataSourceLastUpdated(PullRefreshHeaderView&) { return std::nullopt; }
};

class PullRefreshHeaderView : public View {
 public:
  enum class State { Normal, Pulling, Loading };
  // The header sits just above the content: frame (0, -height, width, height).
  explicit PullRefreshHeaderView(const Rect& frame);
  std::string className() const override { return "PullRefreshHeaderView"; }
  bool isKindOf(const std::string& n) const override { return n == "PullRefreshHeaderView" || View::isKindOf(n); }
  void setDelegate(std::weak_ptr<PullRefreshHeaderDelegate> d) {
    delegate_ = std::move(d);
    refreshLastUpdatedDate();
  }
  State state() const { return state_; }
  std::shared_ptr<Label> statusLabel() const { return status_; }
  std::shared_ptr<Label> lastUpdatedLabel() const { return lastUpdated_; }
  void refreshLastUpdatedDate();
  // Forwarded by the scroll view's delegate.
  void scrollViewDidScroll(ScrollView& sv);
  void scrollViewDidEndDragging(ScrollView& sv);
  void dataSourceDidFinishLoading(ScrollView& sv);
  // How far the content must be pulled down to trigger.
  static constexpr double kTriggerDistance = 65;
  static constexpr const char* kPullText = "下拉可以刷新...";
  static constexpr const char* kReleaseText = "松开即可刷新...";
  static constexpr const char* kLoadingText = "加载中...";
  static constexpr const char* kLastUpdatedFormat = "最后更新: %s";  // "%s" takes "yyyy-MM-dd HH:mm"

 private:
  void setState(State s);
  State state_ = State::Normal;
  std::weak_ptr<PullRefreshHeaderDelegate> delegate_;
  std::shared_ptr<Label> status_, lastUpdated_;
  std::shared_ptr<ActivityIndicator> spinner_;
};

}  // namespace vond::platform
