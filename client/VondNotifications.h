#pragma once
// Application-wide notification names of the application's lifecycle,
// posted by the application delegate and observed by the client's managers.

namespace vond {

inline constexpr const char* kNotificationApplicationWillEnterForward = "kNotificationApplicationWillEnterForward";
inline constexpr const char* kNotificationApplicationWillEnterBackground = "kNotificationApplicationWillEnterBackground";

}  // namespace vond
