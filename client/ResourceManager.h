#pragma once
// The one keeper of the application's persistent settings (the standard
// user-defaults store) and of the client constants sent at sign-in. It holds
// no state of its own: every operation reads or writes its key at the moment
// of the call. The password and the session id are secrets and live in the
// platform's credential store, never among the plain settings.

#include <optional>
#include <string>

namespace vond {

// Keys of the user-defaults store.
constexpr const char* kKeyUserName = "vond_key_user_name";
constexpr const char* kKeySessionId = "vond_key_vond_session_id";
constexpr const char* kKeyLoginStatus = "vond_key_vond_login_status";
constexpr const char* kKeyUserPassword = "vond_key_user_password";
constexpr const char* kKeyUpdateUrl = "vond_key_update_url";
constexpr const char* kKeyRegSwitch = "vond_key_reg_swtich";
constexpr const char* kKeyRemindPassword = "vond_key_remind_psw";
constexpr const char* kKeyLastUploadPhotoTime = "vond_key_last_uploadphoto_time";
constexpr const char* kKeyDeviceId = "vond_key_device_id";
constexpr const char* kKeyFirstUse = "vond_key_first_use";
constexpr const char* kKeyFirstTryMobile = "vond_key_first_try_mobile";
constexpr const char* kKeyFirstUseApp = "vond_key_first_use_app";
constexpr const char* kKeyFirstRegister = "vond_key_first_register";
constexpr const char* kKeyFirstLogin = "vond_key_first_login";
constexpr const char* kKeyFirstUseGesture = "vond_key_first_use_gesture";
constexpr const char* kKeyFirstUseUpload = "vond_key_first_use_upload";
constexpr const char* kKeyFirstUseImage = "vond_key_first_use_image";
constexpr const char* kKeyDbVersion = "vond_key_db_version";
constexpr const char* kKeyAutoCheckPhoto = "vond_key_auto_check_photo";

// Where the secrets sit in the credential store (service, account).
constexpr const char* kCredentialService = "vond";
constexpr const char* kCredentialPasswordAccount = "vond_key_user_password";
constexpr const char* kCredentialSessionAccount = "vond_key_vond_session_id";

class ResourceManager {
 public:
  static ResourceManager& sharedManager();

  // nullopt when absent; setting nullopt removes the value.
  std::optional<std::string> userName();
  void setUserName(const std::optional<std::string>& name);
  // Kept in the credential store; a value still found among the plain
  // settings is moved there on first read.
  std::optional<std::string> vondSessionID();
  void setVondSessionID(const std::optional<std::string>& sessionId);
  int loginStatus();
  void setLoginStatus(int status);
  // The password as the user typed it; kept in the credential store.
  std::optional<std::string> userPassword();
  void setUserPassword(const std::optional<std::string>& password);
  std::optional<std::string> updateURLString();
  void setUpdateURLString(const std::optional<std::string>& url);
  bool regSwitch();
  void setRegSwitch(bool on);
  // YES when absent, and YES is stored at that moment.
  bool remindPassword();
  void setRemindPassword(bool on);
  double lastUploadPhotoTimestamp();
  void setLastUploadPhotoTimestamp(double seconds);
  // Made, stored and returned on first use; stable afterwards.
  std::string deviceID();

  bool firstUse();
  void setFirstUse(bool on);
  bool firstTimeTryMobile();
  void setFirstTimeTryMobile(bool on);
  bool firstUseApp();
  void setFirstUseApp(bool on);
  bool firstRegister();
  void setFirstRegister(bool on);
  bool firstLogin();
  void setFirstLogin(bool on);
  bool firstUseGesture();
  void setFirstUseGesture(bool on);
  bool firstUploadFile();
  void setFirstUploadFile(bool on);
  bool firstUseImageScroll();
  void setFirstUseImageScroll(bool on);
  float curDbVer();  // 1.0 when absent
  void setCurDbVer(float version);
  // YES when absent, and YES is stored at that moment.
  bool canAutoCheckPhoto();
  void setAutoCheckPhoto(bool on);

  std::string cID() const { return "55885"; }
  int clientType() const { return 3; }

  bool isIPhone();
  bool isIPad();

  // 32 lowercase hex digits of a fresh UUID's bytes in order.
  static std::string genUUID();
  std::string generateNumString(int n);
  void initSrand();

  ResourceManager(const ResourceManager&) = delete;
  ResourceManager& operator=(const ResourceManager&) = delete;

 private:
  ResourceManager() = default;
  bool flagDefaultYes(const char* key);
  std::optional<std::string> secret(const char* account, const char* plainKey);
  void setSecret(const char* account, const std::optional<std::string>& value);
};

}  // namespace vond
