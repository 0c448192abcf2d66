/*
 * Keeps accounts, sessions, the item tree and share links in SQLite, reached through short-lived
 * prepared statements. One recursive mutex serializes use of the connection; being recursive, it
 * lets methods build on one another, as findByPath does on root and childByName. createAccount,
 * remove and copy change several rows and so run in a transaction that rolls back on an exception.
 * Rows hold only the names of body files, and several rows may share one; remove reports the names
 * left without a row, and the files themselves are the caller's business.
 */
#include "testsvc/Store.h"

#include <stdexcept>
#include <system_error>

#include "testsvc/Wire.h"

namespace vond::testsvc {
namespace fs = std::filesystem;

namespace {

// One prepared statement; every value goes in through a bound parameter.
class Stmt {
 public:
  // On failure the constructor throws, so a Stmt that exists is always ready to bind and step.
  Stmt(sqlite3* db, const char* sql) {
    if (sqlite3_prepare_v2(db, sql, -1, &st_, nullptr) != SQLITE_OK)
      throw std::runtime_error(std::string("sqlite: ") + sqlite3_errmsg(db));
  }
  ~Stmt() { sqlite3_finalize(st_); }
  // A copy would finalize the same statement a second time.
  Stmt(const Stmt&) = delete;
  Stmt& operator=(const Stmt&) = delete;
  // Parameters count from 1, while the columns read below count from 0. Returning the statement
  // allows chained binds.
  Stmt& bind(int i, int64_t v) {
    sqlite3_bind_int64(st_, i, v);
    return *this;
  }
  Stmt& bind(int i, const std::string& v) {
    // SQLITE_TRANSIENT makes SQLite copy the bytes at once, so v may be a temporary.
    sqlite3_bind_text(st_, i, v.data(), static_cast<int>(v.size()), SQLITE_TRANSIENT);
    return *this;
  }
  Stmt& bindNull(int i) {
    sqlite3_bind_null(st_, i);
    return *this;
  }
  // True means a row is ready to read, false that the statement is finished. INSERT, UPDATE and
  // DELETE do their work in one call and give false; anything else, such as a lock held too long
  // or a broken constraint, throws.
  bool step() {
    int rc = sqlite3_step(st_);
    if (rc == SQLITE_ROW) return true;
    if (rc == SQLITE_DONE) return false;
    throw std::runtime_error(std::string("sqlite step: ") + sqlite3_errstr(rc));
  }
  // The column readers are valid only after step returned true, and only for the current row.
  int64_t i64(int c) const { return sqlite3_column_int64(st_, c); }
  bool isNull(int c) const { return sqlite3_column_type(st_, c) == SQLITE_NULL; }
  std::string text(int c) const {
    // The text is fetched before its length, because sqlite3_column_bytes then reports the size of
    // that text form. NULL becomes an empty string.
    const unsigned char* p = sqlite3_column_text(st_, c);
    return p ? std::string(reinterpret_cast<const char*>(p),
                           static_cast<size_t>(sqlite3_column_bytes(st_, c)))
             : std::string();
  }

 private:
  sqlite3_stmt* st_ = nullptr;
};

// readItem reads these columns by position, so a change of order here needs the same change there.
constexpr const char* kItemColumns =
    "id, account, parent, name, is_dir, size, hash, body, ctime, mtime, optime, prop, site, "
    "download, old_blocks, block_key";

Item readItem(const Stmt& s) {
  Item it;
  it.id = s.i64(0);
  it.account = s.i64(1);
  // The root has a NULL parent in the table and 0 in memory, which is what Item::externalId tests.
  it.parent = s.isNull(2) ? 0 : s.i64(2);
  it.name = s.text(3);
  it.isDir = s.i64(4) != 0;
  it.size = s.i64(5);
  it.hash = s.text(6);
  it.body = s.text(7);
  it.createTime = s.i64(8);
  it.modifyTime = s.i64(9);
  it.opTime = s.i64(10);
  it.prop = static_cast<int32_t>(s.i64(11));
  it.site = static_cast<int32_t>(s.i64(12));
  // NULL leaves download empty, which stays distinct from a stored 0.
  if (!s.isNull(13)) it.download = static_cast<int32_t>(s.i64(13));
  it.oldBlocks = static_cast<int32_t>(s.i64(14));
  it.blockKey = s.text(15);
  return it;
}

// The condition is pasted into the SQL as it stands, so pass fixed text with ? for the values.
std::string itemSelect(const char* where) {
  return std::string("SELECT ") + kItemColumns + " FROM items WHERE " + where;
}

}  // namespace

// Folders come first, since SQLite creates its file but not the directory around it. Failing to
// create a folder throws, while errors from clearing tmp or setting permissions are ignored
// through ec.
Store::Store(fs::path dataDir) : dir_(std::move(dataDir)) {
  fs::create_directories(dir_ / "bodies");
  fs::create_directories(dir_ / "thumbs");
  // Half-written uploads of an earlier run are of no use.
  std::error_code ec;
  fs::remove_all(dir_ / "tmp", ec);
  fs::create_directories(dir_ / "tmp");
  fs::permissions(dir_, fs::perms::owner_all, fs::perm_options::replace, ec);
  if (sqlite3_open((dir_ / "meta.sqlite").c_str(), &db_) != SQLITE_OK)
    throw std::runtime_error("cannot open the metadata database");
  // A lock held by another connection is waited for up to 5 seconds before step or exec fails.
  sqlite3_busy_timeout(db_, 5000);
  exec("PRAGMA journal_mode=WAL");
  exec("PRAGMA foreign_keys=ON");
  // IF NOT EXISTS leaves the tables of an existing database as they are, so a column added to
  // these statements does not reach older data folders by itself.
  exec("CREATE TABLE IF NOT EXISTS accounts(id INTEGER PRIMARY KEY, name TEXT UNIQUE NOT NULL,"
       " digest TEXT NOT NULL, status INTEGER NOT NULL, total_space INTEGER NOT NULL,"
       " used_transfer INTEGER NOT NULL DEFAULT 0)");
  exec("CREATE TABLE IF NOT EXISTS sessions(id TEXT PRIMARY KEY, account INTEGER NOT NULL,"
       " expires INTEGER NOT NULL)");
  // Only the root of an account has a NULL parent; root, rename, move and dirCount rely on it.
  exec("CREATE TABLE IF NOT EXISTS items(id INTEGER PRIMARY KEY, account INTEGER NOT NULL,"
       " parent INTEGER, name TEXT NOT NULL, is_dir INTEGER NOT NULL, size INTEGER NOT NULL,"
       " hash TEXT NOT NULL, body TEXT NOT NULL, ctime INTEGER NOT NULL, mtime INTEGER NOT NULL,"
       " optime INTEGER NOT NULL, prop INTEGER NOT NULL, site INTEGER NOT NULL, download INTEGER,"
       " old_blocks INTEGER NOT NULL, block_key TEXT NOT NULL)");
  // Serves the lookups by account and parent in root, children and childByName.
  exec("CREATE INDEX IF NOT EXISTS items_parent ON items(account, parent)");
  exec("CREATE TABLE IF NOT EXISTS links(code TEXT PRIMARY KEY, account INTEGER NOT NULL,"
       " item INTEGER NOT NULL, passwd TEXT NOT NULL, created INTEGER NOT NULL)");
}

// Closing needs all statements finalized, which holds because each Stmt lives inside one method
// call.
Store::~Store() { sqlite3_close(db_); }

void Store::exec(const char* sql) {
  char* err = nullptr;
  if (sqlite3_exec(db_, sql, nullptr, nullptr, &err) != SQLITE_OK) {
    // The message belongs to SQLite, so it is copied before it is freed.
    std::string msg = err ? err : "?";
    sqlite3_free(err);
    throw std::runtime_error("sqlite: " + msg);
  }
}

// 16 random bytes give 32 hex digits; uniqueness rests on chance alone, without a look at the
// folder.
std::string Store::newBodyName() const { return randomHex(16); }

// Gives nothing if the name is taken. Otherwise the account, its root and its home folders appear
// together or not at all, so no account is left without a root.
std::optional<int64_t> Store::createAccount(const std::string& name, const std::string& digest,
                                            int32_t status, int64_t totalSpace) {
  std::lock_guard lock(mu_);
  {
    Stmt q(db_, "SELECT id FROM accounts WHERE name = ?");
    q.bind(1, name);
    if (q.step()) return std::nullopt;
  }
  exec("BEGIN");
  try {
    Stmt ins(db_, "INSERT INTO accounts(name, digest, status, total_space) VALUES(?,?,?,?)");
    ins.bind(1, name).bind(2, digest).bind(3, status).bind(4, totalSpace).step();
    // The last row number belongs to the connection; holding mu_ keeps another thread's insert
    // from changing it first.
    int64_t id = sqlite3_last_insert_rowid(db_);
    int64_t now = nowMs();
    // The root is inserted directly because insertFile would store its parent as 0, and root looks
    // for NULL.
    Stmt root(db_,
              "INSERT INTO items(account, parent, name, is_dir, size, hash, body, ctime, mtime,"
              " optime, prop, site, old_blocks, block_key) VALUES(?, NULL, '/', 1, 0, '', '', ?, ?,"
              " ?, 0, 1, 0, '')");
    root.bind(1, id).bind(2, now).bind(3, now).bind(4, now).step();
    int64_t rootId = sqlite3_last_insert_rowid(db_);
    for (const char* home : kHomeFolders) insertFolder(id, rootId, home);
    exec("COMMIT");
    return id;
  } catch (...) {
    exec("ROLLBACK");
    throw;
  }
}

// Expects a bound statement whose columns come in the order used by both account lookups.
static std::optional<Account> readAccount(Stmt& q) {
  if (!q.step()) return std::nullopt;
  Account a;
  a.id = q.i64(0);
  a.name = q.text(1);
  a.digest = q.text(2);
  a.status = static_cast<int32_t>(q.i64(3));
  a.totalSpace = q.i64(4);
  a.usedTransfer = q.i64(5);
  return a;
}

std::optional<Account> Store::account(const std::string& name) {
  std::lock_guard lock(mu_);
  Stmt q(db_, "SELECT id, name, digest, status, total_space, used_transfer FROM accounts WHERE name = ?");
  q.bind(1, name);
  return readAccount(q);
}

std::optional<Account> Store::account(int64_t id) {
  std::lock_guard lock(mu_);
  Stmt q(db_, "SELECT id, name, digest, status, total_space, used_transfer FROM accounts WHERE id = ?");
  q.bind(1, id);
  return readAccount(q);
}

bool Store::setAccountStatus(const std::string& name, int32_t status) {
  std::lock_guard lock(mu_);
  Stmt q(db_, "UPDATE accounts SET status = ? WHERE name = ?");
  q.bind(1, status).bind(2, name).step();
  // SQLite counts matched rows even when the value stays the same, so this is true whenever the
  // name exists.
  return sqlite3_changes(db_) > 0;
}

void Store::addTransfer(int64_t account, int64_t bytes) {
  std::lock_guard lock(mu_);
  // Adding inside the statement spares a separate read of the old total.
  Stmt q(db_, "UPDATE accounts SET used_transfer = used_transfer + ? WHERE id = ?");
  q.bind(1, bytes).bind(2, account).step();
}

// The expiry is stored as a point in time: at 1000 with a ttl of 500 the session ends at 1500.
std::string Store::newSession(int64_t account, int64_t ttlMs) {
  std::lock_guard lock(mu_);
  std::string id = randomHex(16);
  Stmt q(db_, "INSERT INTO sessions(id, account, expires) VALUES(?,?,?)");
  q.bind(1, id).bind(2, account).bind(3, nowMs() + ttlMs).step();
  return id;
}

std::optional<int64_t> Store::sessionAccount(const std::string& session) {
  std::lock_guard lock(mu_);
  // Expired rows stay in the table but no longer match; a session whose expiry equals the current
  // time is already over.
  Stmt q(db_, "SELECT account FROM sessions WHERE id = ? AND expires > ?");
  q.bind(1, session).bind(2, nowMs());
  if (!q.step()) return std::nullopt;
  return q.i64(0);
}

bool Store::renewSession(const std::string& session, int64_t ttlMs) {
  std::lock_guard lock(mu_);
  // The expiry test keeps a session that has run out from being revived.
  Stmt q(db_, "UPDATE sessions SET expires = ? WHERE id = ? AND expires > ?");
  int64_t now = nowMs();
  q.bind(1, now + ttlMs).bind(2, session).bind(3, now).step();
  return sqlite3_changes(db_) > 0;
}

bool Store::dropSession(const std::string& session) {
  std::lock_guard lock(mu_);
  Stmt q(db_, "DELETE FROM sessions WHERE id = ?");
  q.bind(1, session).step();
  return sqlite3_changes(db_) > 0;
}

// Ends the sessions without deleting their rows, so the count includes those that had already
// expired.
int Store::expireSessions(int64_t account) {
  std::lock_guard lock(mu_);
  Stmt q(db_, "UPDATE sessions SET expires = 0 WHERE account = ?");
  q.bind(1, account).step();
  return sqlite3_changes(db_);
}

std::optional<Item> Store::root(int64_t account) {
  std::lock_guard lock(mu_);
  Stmt q(db_, itemSelect("account = ? AND parent IS NULL").c_str());
  q.bind(1, account);
  if (!q.step()) return std::nullopt;
  return readItem(q);
}

// Turns the id a client sends into a row of that account. An item of another account gives the
// same empty result as a missing one, and the root is reachable only as "/", not by its row
// number.
std::optional<Item> Store::item(int64_t account, const std::string& externalId) {
  if (externalId == "/") return root(account);
  // At most 18 digits keeps stoll in range: eighteen nines is just under 10^18, and int64_t holds
  // about 9.2 * 10^18.
  if (externalId.empty() || externalId.size() > 18) return std::nullopt;
  for (char c : externalId)
    if (c < '0' || c > '9') return std::nullopt;
  auto it = itemById(std::stoll(externalId));
  if (!it || it->account != account || it->parent == 0) return std::nullopt;
  return it;
}

// Looks across all accounts, so a caller acting for one account has to compare the owner, as item
// does.
std::optional<Item> Store::itemById(int64_t id) {
  std::lock_guard lock(mu_);
  Stmt q(db_, itemSelect("id = ?").c_str());
  q.bind(1, id);
  if (!q.step()) return std::nullopt;
  return readItem(q);
}

std::vector<Item> Store::children(int64_t account, int64_t parent) {
  std::lock_guard lock(mu_);
  // Folders come before files; the id settles the order of equal names, which the table allows.
  Stmt q(db_, (itemSelect("account = ? AND parent = ?") + " ORDER BY is_dir DESC, name, id").c_str());
  q.bind(1, account).bind(2, parent);
  std::vector<Item> out;
  while (q.step()) out.push_back(readItem(q));
  return out;
}

std::optional<Item> Store::childByName(int64_t account, int64_t parent, const std::string& name) {
  std::lock_guard lock(mu_);
  Stmt q(db_, itemSelect("account = ? AND parent = ? AND name = ?").c_str());
  q.bind(1, account).bind(2, parent).bind(3, name);
  if (!q.step()) return std::nullopt;
  return readItem(q);
}

// Walks down from the root one name at a time, under one lock so that the tree cannot change
// midway through this Store. Empty parts are skipped: "/a//b" visits a, then b, and "/" is the
// root itself. A missing part empties cur and ends the loop.
std::optional<Item> Store::findByPath(int64_t account, const std::string& path) {
  std::lock_guard lock(mu_);
  auto cur = root(account);
  size_t pos = 0;
  while (cur && pos < path.size()) {
    size_t next = path.find('/', pos);
    if (next == std::string::npos) next = path.size();
    std::string part = path.substr(pos, next - pos);
    pos = next + 1;
    if (part.empty()) continue;
    cur = childByName(account, cur->id, part);
  }
  return cur;
}

// Finds a file whose content can be reused. Items kept in the old block format are passed over,
// and with several matches it is open which one comes back.
std::optional<Item> Store::findByHash(int64_t account, const std::string& hash, int64_t size) {
  std::lock_guard lock(mu_);
  Stmt q(db_, itemSelect("account = ? AND is_dir = 0 AND hash = ? AND size = ? AND old_blocks = 0"
                         " LIMIT 1").c_str());
  q.bind(1, account).bind(2, hash).bind(3, size);
  if (!q.step()) return std::nullopt;
  return readItem(q);
}

// Adds a row without looking for a folder of the same name; childByName can tell beforehand.
Item Store::insertFolder(int64_t account, int64_t parent, const std::string& name) {
  Item f;
  f.account = account;
  f.parent = parent;
  f.name = name;
  f.isDir = true;
  return insertFile(f);
}

// Opens no transaction of its own, so it works alone as well as inside those of createAccount and
// copy. Times of 0 are replaced by the current time.
Item Store::insertFile(const Item& file) {
  std::lock_guard lock(mu_);
  int64_t now = nowMs();
  Stmt q(db_,
         "INSERT INTO items(account, parent, name, is_dir, size, hash, body, ctime, mtime, optime,"
         " prop, site, download, old_blocks, block_key) VALUES(?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)");
  q.bind(1, file.account).bind(2, file.parent).bind(3, file.name).bind(4, file.isDir ? 1 : 0);
  q.bind(5, file.size).bind(6, file.hash).bind(7, file.body);
  q.bind(8, file.createTime ? file.createTime : now).bind(9, file.modifyTime ? file.modifyTime : now);
  q.bind(10, file.opTime ? file.opTime : now).bind(11, file.prop).bind(12, file.site);
  if (file.download) q.bind(13, *file.download); else q.bindNull(13);
  q.bind(14, file.oldBlocks).bind(15, file.blockKey);
  q.step();
  // Reading the row back returns the new id and the times filled in above. The lock is still held,
  // so the row must be there.
  return *itemById(sqlite3_last_insert_rowid(db_));
}

// Swaps the content of a file while its id, name, parent and creation time stay; folders are
// refused. The old body name is overwritten, so a caller that wants to delete that file must read
// the name first.
bool Store::replaceFile(int64_t id, const Item& file) {
  std::lock_guard lock(mu_);
  Stmt q(db_,
         "UPDATE items SET size = ?, hash = ?, body = ?, mtime = ?, optime = ?, prop = ?, site = ?,"
         " download = ?, old_blocks = ?, block_key = ? WHERE id = ? AND is_dir = 0");
  int64_t now = nowMs();
  q.bind(1, file.size).bind(2, file.hash).bind(3, file.body).bind(4, now).bind(5, now);
  q.bind(6, file.prop).bind(7, file.site);
  if (file.download) q.bind(8, *file.download); else q.bindNull(8);
  q.bind(9, file.oldBlocks).bind(10, file.blockKey).bind(11, id);
  q.step();
  return sqlite3_changes(db_) > 0;
}

bool Store::rename(int64_t id, const std::string& name) {
  std::lock_guard lock(mu_);
  // The root is excluded by its NULL parent. Only optime moves, as the content is unchanged.
  Stmt q(db_, "UPDATE items SET name = ?, optime = ? WHERE id = ? AND parent IS NOT NULL");
  q.bind(1, name).bind(2, nowMs()).bind(3, id).step();
  return sqlite3_changes(db_) > 0;
}

// The new parent is taken as given. A folder must not land below itself, which
// isSameOrBelow(newParent, id) can tell the caller.
bool Store::move(int64_t id, int64_t newParent) {
  std::lock_guard lock(mu_);
  Stmt q(db_, "UPDATE items SET parent = ?, optime = ? WHERE id = ? AND parent IS NOT NULL");
  q.bind(1, newParent).bind(2, nowMs()).bind(3, id).step();
  return sqlite3_changes(db_) > 0;
}

// Needs mu_ and the open transaction of remove. Works depth first, so children go before their
// folder.
void Store::removeLocked(int64_t id, std::vector<std::string>& bodies) {
  std::vector<int64_t> kids;
  {
    // The ids are collected and the statement closed before the recursion deletes the rows it was
    // reading.
    Stmt q(db_, "SELECT id FROM items WHERE parent = ?");
    q.bind(1, id);
    while (q.step()) kids.push_back(q.i64(0));
  }
  for (int64_t k : kids) removeLocked(k, bodies);
  std::string body;
  {
    // The body name has to be read while the row still exists.
    Stmt q(db_, "SELECT body FROM items WHERE id = ?");
    q.bind(1, id);
    if (q.step()) body = q.text(0);
  }
  {
    Stmt q(db_, "DELETE FROM items WHERE id = ?");
    q.bind(1, id).step();
  }
  {
    // The tables declare no foreign keys, so links to the item are deleted by hand.
    Stmt q(db_, "DELETE FROM links WHERE item = ?");
    q.bind(1, id).step();
  }
  if (!body.empty()) {
    // Counting after the delete leaves out the row itself. If two copies in one tree share a body,
    // the first finds 1 row left and the second 0, so the name is reported once.
    Stmt q(db_, "SELECT COUNT(*) FROM items WHERE body = ?");
    q.bind(1, body);
    if (q.step() && q.i64(0) == 0) bodies.push_back(body);
  }
}

// The names are returned only after the commit; after a rollback the rows still have their files.
// An unknown id gives an empty list.
std::vector<std::string> Store::remove(int64_t id) {
  std::lock_guard lock(mu_);
  std::vector<std::string> bodies;
  exec("BEGIN");
  try {
    removeLocked(id, bodies);
    exec("COMMIT");
  } catch (...) {
    exec("ROLLBACK");
    throw;
  }
  return bodies;
}

// Needs mu_ and the transaction of copy. The body name is kept, so no file is duplicated, and
// links are not copied.
std::optional<Item> Store::copyLocked(const Item& src, int64_t destAccount, int64_t destParent) {
  Item c = src;
  c.account = destAccount;
  c.parent = destParent;
  // A key must lead findByBlockKey to a single item, so the copy gets its own.
  if (!c.blockKey.empty()) c.blockKey = randomHex(16);
  // Zero makes insertFile stamp the copy with the current time.
  c.createTime = c.modifyTime = c.opTime = 0;
  Item stored = insertFile(c);
  if (src.isDir)
    for (const Item& k : children(src.account, src.id)) copyLocked(k, destAccount, stored.id);
  return stored;
}

bool Store::bodyInUse(const std::string& body) {
  std::lock_guard lock(mu_);
  Stmt q(db_, "SELECT COUNT(*) FROM items WHERE body = ?");
  q.bind(1, body);
  return q.step() && q.i64(0) > 0;
}

std::optional<Item> Store::findByBlockKey(const std::string& key) {
  std::lock_guard lock(mu_);
  // Items without a key all store the same empty text, so an empty key must not be searched for.
  if (key.empty()) return std::nullopt;
  Stmt q(db_, itemSelect("block_key = ? AND old_blocks > 0").c_str());
  q.bind(1, key);
  if (!q.step()) return std::nullopt;
  return readItem(q);
}

std::optional<Item> Store::copy(int64_t id, int64_t destAccount, int64_t destParent) {
  std::lock_guard lock(mu_);
  auto src = itemById(id);
  if (!src) return std::nullopt;
  // SQLite does not nest BEGIN, so copy, like remove and createAccount, must not be called inside
  // another transaction.
  exec("BEGIN");
  try {
    auto r = copyLocked(*src, destAccount, destParent);
    exec("COMMIT");
    return r;
  } catch (...) {
    exec("ROLLBACK");
    throw;
  }
}

// Climbs from candidate towards the root. With folder 5 in folder 2 and 2 in root 1, (5, 2) goes
// 5, 2 and is true, while (2, 5) goes 2, 1, 0 and is false. The step limit ends the climb even if
// the parents form a ring.
bool Store::isSameOrBelow(int64_t candidate, int64_t ancestor) {
  std::lock_guard lock(mu_);
  for (int guard = 0; candidate != 0 && guard < 10000; ++guard) {
    if (candidate == ancestor) return true;
    auto it = itemById(candidate);
    if (!it) return false;
    candidate = it->parent;
  }
  return false;
}

int64_t Store::usedSpace(int64_t account) {
  std::lock_guard lock(mu_);
  // SUM over no rows is NULL, hence COALESCE. A body shared by two rows counts twice.
  Stmt q(db_, "SELECT COALESCE(SUM(size), 0) FROM items WHERE account = ? AND is_dir = 0");
  q.bind(1, account);
  q.step();
  return q.i64(0);
}

int32_t Store::fileCount(int64_t account) {
  std::lock_guard lock(mu_);
  Stmt q(db_, "SELECT COUNT(*) FROM items WHERE account = ? AND is_dir = 0");
  q.bind(1, account);
  q.step();
  return static_cast<int32_t>(q.i64(0));
}

int32_t Store::dirCount(int64_t account) {
  std::lock_guard lock(mu_);
  // The root is not counted as a folder.
  Stmt q(db_, "SELECT COUNT(*) FROM items WHERE account = ? AND is_dir = 1 AND parent IS NOT NULL");
  q.bind(1, account);
  q.step();
  return static_cast<int32_t>(q.i64(0));
}

// An item keeps one link: a second call returns the existing code. Lookup and insert share one
// lock, so two threads cannot both add one.
std::string Store::addLink(int64_t account, int64_t item) {
  std::lock_guard lock(mu_);
  if (auto l = linkOf(item)) return l->code;
  // Four random bytes give 8 hex digits. A code already in use breaks the primary key and step
  // throws.
  std::string code = randomHex(4);
  Stmt q(db_, "INSERT INTO links(code, account, item, passwd, created) VALUES(?,?,?,'',?)");
  q.bind(1, code).bind(2, account).bind(3, item).bind(4, nowMs()).step();
  return code;
}

// Shared by link and linkOf, whose SELECTs must keep this column order.
static std::optional<Link> readLink(Stmt& q) {
  if (!q.step()) return std::nullopt;
  Link l;
  l.code = q.text(0);
  l.account = q.i64(1);
  l.item = q.i64(2);
  l.passwd = q.text(3);
  l.createTime = q.i64(4);
  return l;
}

std::optional<Link> Store::link(const std::string& code) {
  std::lock_guard lock(mu_);
  Stmt q(db_, "SELECT code, account, item, passwd, created FROM links WHERE code = ?");
  q.bind(1, code);
  return readLink(q);
}

std::optional<Link> Store::linkOf(int64_t item) {
  std::lock_guard lock(mu_);
  Stmt q(db_, "SELECT code, account, item, passwd, created FROM links WHERE item = ?");
  q.bind(1, item);
  return readLink(q);
}

bool Store::removeLinksOf(int64_t item) {
  std::lock_guard lock(mu_);
  Stmt q(db_, "DELETE FROM links WHERE item = ?");
  q.bind(1, item).step();
  return sqlite3_changes(db_) > 0;
}

// False means the item has no link yet; none is created here.
bool Store::setLinkPasswd(int64_t item, const std::string& passwd) {
  std::lock_guard lock(mu_);
  Stmt q(db_, "UPDATE links SET passwd = ? WHERE item = ?");
  q.bind(1, passwd).bind(2, item).step();
  return sqlite3_changes(db_) > 0;
}

}  // namespace vond::testsvc
