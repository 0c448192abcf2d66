#include "client/MusicOnlinePlayer.h"

#include <utility>

#include "platform/core/UrlEncoding.h"

namespace vond {

MusicOnlinePlayer& MusicOnlinePlayer::sharedManager() {
  static MusicOnlinePlayer instance;
  return instance;
}

void MusicOnlinePlayer::onlinePlayUrl(const std::string& url) { createStreamer(url); }

void MusicOnlinePlayer::createStreamer(const std::string& url) {
  destroyStreamer();
  auto stream = std::make_shared<AudioStreamer>(platform::urlEncodeIllegal(url));
  std::lock_guard<std::mutex> lock(mutex_);
  streamer_ = std::move(stream);
}

void MusicOnlinePlayer::destroyStreamer() {
  std::shared_ptr<AudioStreamer> old;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    old = std::move(streamer_);
  }
  if (old) old->stop();
}

std::shared_ptr<AudioStreamer> MusicOnlinePlayer::streamer() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return streamer_;
}

void MusicOnlinePlayer::setStreamer(std::shared_ptr<AudioStreamer> streamer) {
  std::lock_guard<std::mutex> lock(mutex_);
  streamer_ = std::move(streamer);
}

std::optional<std::string> MusicOnlinePlayer::fileID() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return fileID_;
}

void MusicOnlinePlayer::setFileID(const std::optional<std::string>& fileId) {
  std::lock_guard<std::mutex> lock(mutex_);
  fileID_ = fileId;
}

}  // namespace vond
