/*
 * Asks the player for its state when a play/pause event arrives; a released delegate or a null
 * player leaves the event without effect.
 */
#include "shell/VondWindow.h"

#include "shell/vondAppDelegate.h"

namespace vond {

void VondWindow::remoteControlReceivedWithEvent(const platform::RemoteControlEvent& e) {
  auto d = avdelegate();
  if (!d || e.subtype != platform::RemoteControlEvent::TogglePlayPause) return;
  auto player = d->avPlayer();
  if (!player) return;
  if (player->isPlaying())
    player->pause();
  else
    player->play();
}

}  // namespace vond
