#pragma once
// The shared holder of one audio stream for music played straight from the
// service, and of the id of the file being played. Music plays through the
// platform's movie player instead, so no stream is ever started here and
// fileID stays none: no row ever shows as playing.

#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "client/Guarded.h"

namespace vond {

// An HTTP audio stream (start, stop). No player backend is attached: the
// stream only keeps its address and whether it was asked to play.
class AudioStreamer {
 public:
  explicit AudioStreamer(std::string url) : url_(std::move(url)) {}
  const std::string& url() const { return url_; }
  void start() { playing_ = true; }
  void stop() { playing_ = false; }
  bool isPlaying() const { return playing_; }

 private:
  std::string url_;
  bool playing_ = false;
};

class MusicOnlinePlayer {
 public:
  static MusicOnlinePlayer& sharedManager();

  // Makes the stream for the URL (not started).
  void onlinePlayUrl(const std::string& url);
  // Drops the current stream, then makes one for the URL with the characters
  // that may not stand in a URL percent-escaped.
  void createStreamer(const std::string& url);
  // Stops and drops the current stream, when there is one.
  void destroyStreamer();

  std::shared_ptr<AudioStreamer> streamer() const { return streamer_.get(); }
  void setStreamer(std::shared_ptr<AudioStreamer> streamer) { streamer_.set(std::move(streamer)); }
  std::optional<std::string> fileID() const { return fileID_.get(); }
  void setFileID(const std::optional<std::string>& fileId) { fileID_.set(fileId); }

  MusicOnlinePlayer(const MusicOnlinePlayer&) = delete;
  MusicOnlinePlayer& operator=(const MusicOnlinePlayer&) = delete;

 private:
  MusicOnlinePlayer() = default;
  Guarded<std::shared_ptr<AudioStreamer>> streamer_;
  Guarded<std::optional<std::string>> fileID_;
};

}  // namespace vond
