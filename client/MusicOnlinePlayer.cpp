/*
 * Replaces the one shared audio stream, stopping the old one before a new, unstarted one is
 * stored.
 */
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
  setStreamer(std::make_shared<AudioStreamer>(platform::urlEncodeIllegal(url)));
}

void MusicOnlinePlayer::destroyStreamer() {
  // The slot is emptied first, so streamer() no longer hands out the stream being stopped.
  if (auto old = streamer_.exchange(nullptr)) old->stop();
}

}  // namespace vond
