/*
 * Runs the pull-to-refresh header as a state machine driven by the scroll events its owner
 * forwards. Dragging switches between Normal and Pulling, letting go far enough out asks the
 * delegate to refresh and enters Loading, and dataSourceDidFinishLoading returns to Normal. While
 * loading, a top content inset keeps the header in view.
 */
#include "platform/ui/PullRefreshHeaderView.h"

#include <chrono>
#include <cstdio>

#include "platform/core/DateFormatter.h"

namespace vond::platform {

// ---- pull to refresh ----

PullRefreshHeaderView::PullRefreshHeaderView(const Rect& frame) : View(frame) {
  setBackgroundColor(Color::rgba(0.886, 0.906, 0.929));
  setAutoresizingMask(FlexibleWidth);
  double h = frame.height();
  lastUpdated_ = std::make_shared<Label>(Rect(0, h - 30, frame.width(), 20));
  lastUpdated_->setFont(Font::systemFont(12));
  lastUpdated_->setBackgroundColor(Color::clear());
  lastUpdated_->setTextAlignment(TextAlignment::Center);
  lastUpdated_->setAutoresizingMask(FlexibleWidth);
  addSubview(lastUpdated_);
  status_ = std::make_shared<Label>(Rect(0, h - 48, frame.width(), 20));
  status_->setFont(Font::boldSystemFont(13));
  status_->setBackgroundColor(Color::clear());
  status_->setTextAlignment(TextAlignment::Center);
  status_->setAutoresizingMask(FlexibleWidth);
  addSubview(status_);
  spinner_ = std::make_shared<ActivityIndicator>(ActivityIndicatorStyle::Gray);
  spinner_->setFrame({25, h - 38, 20, 20});
  addSubview(spinner_);
  // Has to come last, since it writes to both labels and the spinner.
  setState(State::Normal);
}

void PullRefreshHeaderView::refreshLastUpdatedDate() {
  auto d = delegate_.lock();
  // No delegate and a delegate without a time both end as nullopt, which blanks the label.
  auto t = d ? d->refreshHeaderDataSourceLastUpdated(*this) : std::nullopt;
  if (!t) {
    lastUpdated_->setText("");
    return;
  }
  // The fractional seconds need an explicit cast to the clock's own tick type, as chrono does not
  // convert floating to integral durations by itself.
  auto tp = std::chrono::system_clock::time_point(
      std::chrono::duration_cast<std::chrono::system_clock::duration>(std::chrono::duration<double>(*t)));
  char buf[96];
  std::snprintf(buf, sizeof buf, kLastUpdatedFormat, formatDate("yyyy-MM-dd HH:mm", tp).c_str());
  lastUpdated_->setText(buf);
}

void PullRefreshHeaderView::setState(State s) {
  state_ = s;
  switch (s) {
    case State::Normal:
      status_->setText(kPullText);
      spinner_->stopAnimating();
      refreshLastUpdatedDate();
      break;
    case State::Pulling: status_->setText(kReleaseText); break;
    case State::Loading:
      status_->setText(kLoadingText);
      spinner_->startAnimating();
      break;
  }
}

void PullRefreshHeaderView::scrollViewDidScroll(ScrollView& sv) {
  auto d = delegate_.lock();
  if (state_ == State::Loading) {
    // The inset follows the offset up to 60: at y = -30 it is 30, at -80 it is 60, and at 20 it is
    // 0, so the header scrolls away with the content.
    double inset = std::clamp(-sv.contentOffset().y, 0.0, 60.0);
    sv.setContentInset({inset, 0, 0, 0});
    return;
  }
  // Movement after the finger lifts must not change the state.
  if (!sv.isDragging()) return;
  bool loading = d && d->refreshHeaderDataSourceIsLoading(*this);
  double y = sv.contentOffset().y;
  // With the trigger at 65, a drag to -70 enters Pulling and easing back to -40 returns to Normal.
  if (state_ == State::Pulling && y > -kTriggerDistance && y < 0 && !loading)
    setState(State::Normal);
  else if (state_ == State::Normal && y < -kTriggerDistance && !loading)
    setState(State::Pulling);
  if (sv.contentInset().top != 0) sv.setContentInset({});
}

void PullRefreshHeaderView::scrollViewDidEndDragging(ScrollView& sv) {
  auto d = delegate_.lock();
  bool loading = d && d->refreshHeaderDataSourceIsLoading(*this);
  // Offsets are negative while pulled down, so -80 passes and -50 does not. A load already running
  // blocks a second one.
  if (sv.contentOffset().y <= -kTriggerDistance && !loading) {
    if (d) d->refreshHeaderDidTriggerRefresh(*this);
    setState(State::Loading);
    sv.setContentInset({60, 0, 0, 0});
  }
}

void PullRefreshHeaderView::dataSourceDidFinishLoading(ScrollView& sv) {
  sv.setContentInset({});
  setState(State::Normal);
}

}  // namespace vond::platform
