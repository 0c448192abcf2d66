#pragma once
// What the application's remote-control handling asks of an audio player:
// whether it plays, and to play or pause. Main thread.

namespace vond::platform {

class AudioPlayer {
 public:
  virtual ~AudioPlayer() = default;
  virtual bool isPlaying() const = 0;
  virtual void play() = 0;
  virtual void pause() = 0;
};

}  // namespace vond::platform
