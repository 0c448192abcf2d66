/*
 * Holds one process-wide record of what was asked of the audio session. Each setter changes its
 * field and appends to the history under a single lock, so the log order matches the order in
 * which the values took effect.
 */
#include "platform/ui/AudioSession.h"

namespace vond::platform {

const char* audioSessionCategoryName(AudioSessionCategory c) {
  switch (c) {
    case AudioSessionCategory::SoloAmbient:
      return "soloAmbient";
    case AudioSessionCategory::Ambient:
      return "ambient";
    case AudioSessionCategory::Playback:
      return "playback";
    case AudioSessionCategory::Record:
      return "record";
    case AudioSessionCategory::PlayAndRecord:
      return "playAndRecord";
  }
  // Reached only by a value outside the enum, such as one cast from an integer.
  return "?";
}

AudioSession& AudioSession::sharedInstance() {
  static AudioSession* session = new AudioSession();  // outlives static destruction
  return *session;
}

AudioSessionCategory AudioSession::category() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return category_;
}

bool AudioSession::setCategory(AudioSessionCategory c) {
  std::lock_guard<std::mutex> lock(mutex_);
  category_ = c;
  // Repeats are logged too: asking for Playback twice leaves two "category:playback" entries.
  history_.push_back(std::string("category:") + audioSessionCategoryName(c));
  return true;
}

bool AudioSession::isActive() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return active_;
}

bool AudioSession::setActive(bool active) {
  std::lock_guard<std::mutex> lock(mutex_);
  active_ = active;
  history_.push_back(active ? "active:1" : "active:0");
  return true;
}

std::vector<std::string> AudioSession::history() const {
  // The copy is made under the lock, so the caller can walk it while other threads add requests.
  std::lock_guard<std::mutex> lock(mutex_);
  return history_;
}

void AudioSession::resetForTests() {
  std::lock_guard<std::mutex> lock(mutex_);
  category_ = AudioSessionCategory::SoloAmbient;
  active_ = false;
  history_.clear();
}

}  // namespace vond::platform
