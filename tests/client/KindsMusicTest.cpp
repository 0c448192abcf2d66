// The online music player stub.
#include <gtest/gtest.h>

#include "client/MusicOnlinePlayer.h"

namespace vond {
namespace {

TEST(MusicOnlinePlayerTest, NothingPlaysAndTheStreamGetsAnEscapedAddress) {
  MusicOnlinePlayer& player = MusicOnlinePlayer::sharedManager();
  EXPECT_FALSE(player.fileID());  // so no row's id ever matches
  EXPECT_FALSE(player.streamer());
  player.destroyStreamer();  // without a stream: nothing happens
  EXPECT_FALSE(player.streamer());

  player.createStreamer("http://127.0.0.1:8080/music/我的 歌.mp3?c=a+b/c=&x=1");
  auto first = player.streamer();
  ASSERT_TRUE(first);
  EXPECT_EQ(first->url(), "http://127.0.0.1:8080/music/%E6%88%91%E7%9A%84%20%E6%AD%8C.mp3?c=a+b/c=&x=1");
  EXPECT_FALSE(first->isPlaying());  // made, not started

  first->start();
  player.onlinePlayUrl("http://127.0.0.1:8080/other.mp3");
  EXPECT_FALSE(first->isPlaying());  // the earlier stream was stopped and dropped
  ASSERT_TRUE(player.streamer());
  EXPECT_EQ(player.streamer()->url(), "http://127.0.0.1:8080/other.mp3");

  player.destroyStreamer();
  EXPECT_FALSE(player.streamer());
  player.setFileID("f1");
  EXPECT_EQ(player.fileID(), "f1");
  player.setFileID(std::nullopt);
  EXPECT_FALSE(player.fileID());
}

}  // namespace
}  // namespace vond
