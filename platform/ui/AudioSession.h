#pragma once
// The application's audio session, as the phone platform's playback set-up
// has it: a category and whether the session is active. Nothing here plays
// sound: the session keeps what the application asked for, in order, so a
// test can read it back. Any thread.
#include <mutex>
#include <string>
#include <vector>

namespace vond::platform {

enum class AudioSessionCategory { SoloAmbient, Ambient, Playback, Record, PlayAndRecord };
const char* audioSessionCategoryName(AudioSessionCategory c);  // "playback", ...

class AudioSession {
 public:
  static AudioSession& sharedInstance();

  AudioSessionCategory category() const;
  // Always succeeds here (the platform's may refuse); answers true.
  bool setCategory(AudioSessionCategory c);
  bool isActive() const;
  bool setActive(bool active);

  // Every request in order: "category:playback", "active:1", "active:0".
  std::vector<std::string> history() const;
  // Back to a process start: solo ambient, inactive, no history.
  void resetForTests();

  AudioSession(const AudioSession&) = delete;
  AudioSession& operator=(const AudioSession&) = delete;

 private:
  AudioSession() = default;
  mutable std::mutex mutex_;  // the fields below
  AudioSessionCategory category_ = AudioSessionCategory::SoloAmbient;
  bool active_ = false;
  std::vector<std::string> history_;
};

}  // namespace vond::platform
