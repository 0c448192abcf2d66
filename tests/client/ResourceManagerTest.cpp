// The settings store on a fresh home: defaults, the flags that store YES on
// first read, the device id, and the secrets kept out of the plain settings.

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "tests/client/ClientTestHome.h"
#include "platform/core/CredentialStore.h"
#include "platform/core/FileManager.h"
#include "platform/core/Log.h"
#include "client/ResourceManager.h"
#include "platform/core/UserDefaults.h"

namespace vond::test {
namespace {

using platform::UserDefaults;

// Reads and writes settings through the shared ResourceManager and checks the result from outside
// it: in UserDefaults, in the text of the settings file and in the credential store. The manager
// is one object for the whole process, so the tests depend on ClientTestHome for settings that
// start out empty. Ordinary values are expected in the settings file, while the password and the
// session id are expected to stay out of it. Several tests depend on order, because a first read
// can itself store, move or delete a value.
class ResourceManagerTest : public ::testing::Test {
 protected:
  ClientTestHome home;
  ResourceManager& rm = ResourceManager::sharedManager();
};

TEST_F(ResourceManagerTest, FreshInstallationDefaults) {
  EXPECT_TRUE(rm.firstUseApp());
  EXPECT_TRUE(rm.firstLogin());
  EXPECT_TRUE(rm.firstRegister());
  EXPECT_TRUE(rm.firstUse());
  EXPECT_TRUE(rm.firstTimeTryMobile());
  EXPECT_TRUE(rm.firstUseGesture());
  EXPECT_TRUE(rm.firstUploadFile());
  EXPECT_TRUE(rm.firstUseImageScroll());
  EXPECT_FALSE(rm.regSwitch());
  EXPECT_EQ(rm.loginStatus(), 0);
  EXPECT_FLOAT_EQ(rm.curDbVer(), 1.0f);
  EXPECT_DOUBLE_EQ(rm.lastUploadPhotoTimestamp(), 0.0);
  EXPECT_FALSE(rm.userName());
  EXPECT_FALSE(rm.vondSessionID());
  EXPECT_FALSE(rm.userPassword());
  EXPECT_EQ(rm.cID(), "55885");
  EXPECT_EQ(rm.clientType(), 3);
  // Both are bools, so "not equal" means that exactly one of the two holds.
  EXPECT_NE(rm.isIPhone(), rm.isIPad());
}

TEST_F(ResourceManagerTest, FlagsThatDefaultToYesAreStoredOnFirstRead) {
  struct Flag {
    const char* key;
    std::function<bool()> read;
  } flags[] = {
      {kKeyRemindPassword, [this] { return rm.remindPassword(); }},
      {kKeyAutoCheckPhoto, [this] { return rm.canAutoCheckPhoto(); }},
  };
  for (const auto& [key, read] : flags) {
    SCOPED_TRACE(key);
    // Must come before read(), which stores the key as a side effect.
    EXPECT_FALSE(UserDefaults::standard().hasKey(key));
    EXPECT_TRUE(read());
    EXPECT_TRUE(UserDefaults::standard().hasKey(key));
    EXPECT_TRUE(UserDefaults::standard().boolForKey(key));
  }
  // A stored NO must survive the next read; the YES is filled in only where the key is missing.
  rm.setAutoCheckPhoto(false);
  EXPECT_FALSE(rm.canAutoCheckPhoto());
}

TEST_F(ResourceManagerTest, DeviceIdIsStableUntilTheSettingsAreWiped) {
  std::string first = rm.deviceID();
  EXPECT_TRUE(isLowerHex(first, 32)) << first;
  // The second read gives the same id, so the first one stored what it had made. Once the key is
  // removed, the next read makes a new id instead of deriving the old one again.
  EXPECT_EQ(rm.deviceID(), first);
  UserDefaults::standard().remove(kKeyDeviceId);
  EXPECT_NE(rm.deviceID(), first);
}

TEST_F(ResourceManagerTest, ValuesRoundTripAndNullRemoves) {
  rm.setUserName("alice");
  rm.setLoginStatus(21);
  rm.setCurDbVer(1.2f);
  rm.setVondSessionID("sess-1");
  // value_or turns a missing value into a text that fails the comparison, where reading an empty
  // optional would be undefined.
  EXPECT_EQ(rm.userName().value_or(""), "alice");
  EXPECT_EQ(rm.loginStatus(), 21);
  EXPECT_FLOAT_EQ(rm.curDbVer(), 1.2f);
  EXPECT_EQ(rm.vondSessionID().value_or(""), "sess-1");
  rm.setVondSessionID(std::nullopt);
  rm.setUserName(std::nullopt);
  EXPECT_FALSE(rm.vondSessionID());
  EXPECT_FALSE(rm.userName());
}

// Secrets found among the plain settings move to the credential store on
// first read and are gone from the settings file.
TEST_F(ResourceManagerTest, PlainSecretsMoveToTheCredentialStore) {
  struct Case {
    const char* key;
    std::function<std::optional<std::string>()> read;
    const char* value;
  } cases[] = {
      {kKeyUserPassword, [this] { return rm.userPassword(); }, "pw-in-the-clear-1"},
      {kKeySessionId, [this] { return rm.vondSessionID(); }, "session-in-the-clear-2"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.key);
    // Puts the secret where it does not belong; the read on the next line both returns it and
    // moves it.
    UserDefaults::standard().setString(c.key, c.value);
    EXPECT_EQ(c.read().value_or(""), c.value);
    EXPECT_FALSE(UserDefaults::standard().hasKey(c.key));
    EXPECT_EQ(home.settingsText().find(c.value), std::string::npos);
    // The settings no longer hold the key, so this second answer has to come from the credential
    // store.
    EXPECT_EQ(c.read().value_or(""), c.value);
  }
}

// A credential store that cannot take them: the plain secrets leave the
// settings file all the same, with a log line, and no read answers them.
TEST_F(ResourceManagerTest, PlainSecretsAreDroppedWhenTheCredentialStoreCannotTakeThem) {
  const std::filesystem::path store = platform::CredentialStore::shared().file();
  // Writing the store's file fails while a folder has its name. The assertion also shows that
  // nothing was there before, since create_directories returns true only if it made the folder.
  ASSERT_TRUE(std::filesystem::create_directories(store));  // a folder where the file belongs
  const std::string password = "pw-in-the-clear-3", session = "session-in-the-clear-4";
  UserDefaults::standard().setString(kKeyUserPassword, password);
  UserDefaults::standard().setString(kKeySessionId, session);
  // Forces both secrets onto the disk. Without this, their absence at the end would prove nothing.
  ASSERT_TRUE(UserDefaults::standard().synchronize());
  auto plainFile = [] { return platform::FileManager::readFile(UserDefaults::standard().file()).value_or(""); };
  ASSERT_NE(plainFile().find(password), std::string::npos);

  std::vector<std::string> lines;
  platform::setLogSink([&](const std::string& l) { lines.push_back(l); });
  EXPECT_FALSE(rm.userPassword());
  EXPECT_FALSE(rm.vondSessionID());
  // The sink refers to the local vector, so it must be taken off before that goes away. The reads
  // after it are not logged here and do not count towards the two lines expected below.
  platform::setLogSink(nullptr);
  EXPECT_FALSE(rm.userPassword());
  EXPECT_FALSE(rm.vondSessionID());
  const std::string text = plainFile();  // as written, without another synchronize
  EXPECT_EQ(text.find(password), std::string::npos);
  EXPECT_EQ(text.find(session), std::string::npos);
  EXPECT_FALSE(UserDefaults::standard().hasKey(kKeyUserPassword));
  EXPECT_FALSE(UserDefaults::standard().hasKey(kKeySessionId));
  int said = 0;
  // A line counts once even if it names both keys, so the total of 2 stands for one line for each
  // secret.
  for (const auto& l : lines) said += l.find(kKeyUserPassword) != std::string::npos || l.find(kKeySessionId) != std::string::npos;
  EXPECT_EQ(said, 2);
}

TEST_F(ResourceManagerTest, SecretsNeverReachTheSettingsFile) {
  rm.setUserName("bob");
  rm.setUserPassword("s3cret-password");
  rm.setVondSessionID("s3cret-session");
  std::string text = home.settingsText();
  // The name must be found first; an empty or unwritten file would pass the two checks after it
  // without showing anything.
  EXPECT_NE(text.find("bob"), std::string::npos);
  EXPECT_EQ(text.find("s3cret-password"), std::string::npos);
  EXPECT_EQ(text.find("s3cret-session"), std::string::npos);
  EXPECT_EQ(rm.userPassword().value_or(""), "s3cret-password");
  // Null also removes a value kept in the credential store, just as it does for plain settings.
  rm.setUserPassword(std::nullopt);
  EXPECT_FALSE(rm.userPassword());
}

TEST_F(ResourceManagerTest, GeneratedDigitsAndUuids) {
  std::string digits = rm.generateNumString(6);
  EXPECT_TRUE(isDigits(digits, 6)) << digits;
  // Zero is a valid length and gives an empty text.
  EXPECT_EQ(rm.generateNumString(0), "");
  EXPECT_NE(ResourceManager::genUUID(), ResourceManager::genUUID());
}

}  // namespace
}  // namespace vond::test
