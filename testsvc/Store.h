#pragma once
// The local service's storage: accounts, sessions, the folder tree and share
// links in one SQLite file, file bodies as files under bodies/ named by random
// tokens (never by anything a client sent), so that no request can make the
// service write outside its data folder.
#include <sqlite3.h>

#include <cstdint>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace vond::testsvc {

struct Account {
  int64_t id = 0;
  std::string name;
  std::string digest;  // Base64 of the MD5 of the password
  int32_t status = 20;
  int64_t totalSpace = 0;
  int64_t usedTransfer = 0;
};

struct Item {
  int64_t id = 0;
  int64_t account = 0;
  int64_t parent = 0;  // 0 for the root
  std::string name;
  bool isDir = false;
  int64_t size = 0;
  std::string hash;
  std::string body;  // file name under bodies/, empty for folders
  int64_t createTime = 0, modifyTime = 0, opTime = 0;
  int32_t prop = 0;
  int32_t site = 1;
  std::optional<int32_t> download;
  int32_t oldBlocks = 0;  // > 0: kept in the old block format, in that many blocks
  std::string blockKey;   // secret part of the old-format block addresses

  // The id clients see: "/" for the root, the row number otherwise.
  std::string externalId() const { return parent == 0 ? "/" : std::to_string(id); }
};

struct Link {
  std::string code;
  int64_t account = 0;
  int64_t item = 0;
  std::string passwd;
  int64_t createTime = 0;
};

class Store {
 public:
  static constexpr const char* kHomeFolders[] = {"picture", "video", "music",
                                                 "document", "file", "recycle"};

  explicit Store(std::filesystem::path dataDir);
  ~Store();
  Store(const Store&) = delete;
  Store& operator=(const Store&) = delete;

  const std::filesystem::path& dataDir() const { return dir_; }
  std::filesystem::path bodyPath(const std::string& body) const { return dir_ / "bodies" / body; }
  std::filesystem::path tmpDir() const { return dir_ / "tmp"; }
  std::filesystem::path thumbDir() const { return dir_ / "thumbs"; }
  // A fresh body name; the file does not exist yet.
  std::string newBodyName() const;

  std::optional<int64_t> createAccount(const std::string& name, const std::string& digest,
                                       int32_t status, int64_t totalSpace);
  std::optional<Account> account(const std::string& name);
  std::optional<Account> account(int64_t id);
  bool setAccountStatus(const std::string& name, int32_t status);
  void addTransfer(int64_t account, int64_t bytes);

  std::string newSession(int64_t account, int64_t ttlMs);
  std::optional<int64_t> sessionAccount(const std::string& session);  // valid and unexpired
  bool renewSession(const std::string& session, int64_t ttlMs);
  bool dropSession(const std::string& session);
  int expireSessions(int64_t account);

  std::optional<Item> root(int64_t account);
  std::optional<Item> item(int64_t account, const std::string& externalId);
  std::optional<Item> itemById(int64_t id);
  std::vector<Item> children(int64_t account, int64_t parent);
  std::optional<Item> childByName(int64_t account, int64_t parent, const std::string& name);
  std::optional<Item> findByPath(int64_t account, const std::string& path);  // "/a/b"
  std::optional<Item> findByHash(int64_t account, const std::string& hash, int64_t size);

  Item insertFolder(int64_t account, int64_t parent, const std::string& name);
  Item insertFile(const Item& file);  // id ignored; returns the stored row
  bool replaceFile(int64_t id, const Item& file);
  bool rename(int64_t id, const std::string& name);
  bool move(int64_t id, int64_t newParent);
  // Removes the item and everything below it; returns the bodies that no row
  // refers to any more (the caller deletes their files).
  std::vector<std::string> remove(int64_t id);
  // Copies the item (and its tree) into a folder of `destAccount`; bodies are shared.
  std::optional<Item> copy(int64_t id, int64_t destAccount, int64_t destParent);
  std::optional<Item> findByBlockKey(const std::string& key);
  bool bodyInUse(const std::string& body);
  bool isSameOrBelow(int64_t candidate, int64_t ancestor);

  int64_t usedSpace(int64_t account);
  int32_t fileCount(int64_t account);
  int32_t dirCount(int64_t account);

  std::string addLink(int64_t account, int64_t item);
  std::optional<Link> link(const std::string& code);
  std::optional<Link> linkOf(int64_t item);
  bool removeLinksOf(int64_t item);
  bool setLinkPasswd(int64_t item, const std::string& passwd);

 private:
  void exec(const char* sql);
  std::optional<Item> copyLocked(const Item& src, int64_t destAccount, int64_t destParent);
  void removeLocked(int64_t id, std::vector<std::string>& bodies);

  std::filesystem::path dir_;
  sqlite3* db_ = nullptr;
  std::recursive_mutex mu_;
};

}  // namespace vond::testsvc
