/*
 * Finds the desktop applications registered for a file, offers them in an action sheet and starts
 * the chosen one. The controller asks the process-wide handler source for a MIME type, then for
 * that type's applications, and keeps the list so that a later click can be matched against it. A
 * click on an application first reports the menu's dismissal, then launches, and the
 * end-of-sending call is posted to the main run loop. The source is shared state behind a mutex
 * and is created on first use unless one has been set.
 */
#include "platform/ui/DocumentInteraction.h"

#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <set>
#include <sstream>
#include <thread>

#include "platform/ui/ViewController.h"
#include "platform/core/Log.h"
#include "platform/core/RunLoop.h"
#include "platform/core/UrlEncoding.h"

extern char** environ;

namespace vond::platform {
namespace fs = std::filesystem;

namespace {

std::string lower(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::tolower(c); });
  return s;
}

std::string trim(const std::string& s) {
  size_t a = s.find_first_not_of(" \t\r\n"), b = s.find_last_not_of(" \t\r\n");
  return a == std::string::npos ? "" : s.substr(a, b - a + 1);
}

// Items are trimmed and blank ones dropped, so a trailing separator adds nothing: "a.desktop;
// b.desktop;" gives two ids.
std::vector<std::string> splitList(const std::string& s, char sep) {
  std::vector<std::string> out;
  std::stringstream ss(s);
  std::string item;
  while (std::getline(ss, item, sep))
    if (!trim(item).empty()) out.push_back(trim(item));
  return out;
}

// An unset and an empty variable both select the fallback; a variable with content replaces the
// fallback entirely rather than adding to it.
std::vector<fs::path> pathList(const char* value, std::vector<fs::path> fallback) {
  if (!value || !*value) return fallback;
  std::vector<fs::path> out;
  for (auto& p : splitList(value, ':')) out.emplace_back(p);
  return out;
}

// Groups of an ini-style file: group -> key -> value (first wins).
using Ini = std::map<std::string, std::map<std::string, std::string>>;
// A file that cannot be opened yields an empty map, so callers can probe every directory without
// checking first. Translated keys such as "Name[de]" stay separate from "Name".
Ini readIni(const fs::path& file) {
  Ini ini;
  std::ifstream in(file);
  std::string line, group;
  while (std::getline(in, line)) {
    line = trim(line);
    if (line.empty() || line[0] == '#') continue;
    if (line.front() == '[' && line.back() == ']') {
      group = line.substr(1, line.size() - 2);
      continue;
    }
    // Only the first '=' separates, so "Exec=app --mode=fast" keeps "app --mode=fast" as its
    // value.
    auto eq = line.find('=');
    if (eq == std::string::npos) continue;
    ini[group].emplace(trim(line.substr(0, eq)), trim(line.substr(eq + 1)));
  }
  return ini;
}

// The Exec value split into words (desktop-entry quoting rules).
std::vector<std::string> splitExec(const std::string& exec) {
  std::vector<std::string> words;
  std::string cur;
  // `any` records that the current word contained quotes, so that "" still produces an empty
  // argument. The input "my app" %f, with the first two words quoted, gives the two words my app
  // and %f.
  bool quoted = false, any = false;
  for (size_t i = 0; i < exec.size(); ++i) {
    char c = exec[i];
    if (quoted) {
      // Within quotes a backslash takes the next character literally, so an escaped quote does not
      // end the word. Outside quotes it is an ordinary character.
      if (c == '\\' && i + 1 < exec.size()) cur += exec[++i];
      else if (c == '"') quoted = false;
      else cur += c;
    } else if (c == '"') {
      quoted = any = true;
    } else if (c == ' ' || c == '\t') {
      if (any || !cur.empty()) words.push_back(cur);
      cur.clear();
      any = false;
    } else {
      cur += c;
    }
  }
  if (any || !cur.empty()) words.push_back(cur);
  return words;
}

std::mutex gSourceMutex;
std::shared_ptr<OpenInHandlerSource> gSource;

fs::path fileFromUrl(const std::string& url) {
  if (url.rfind("file://", 0) != 0) return fs::path(url);
  return fs::path(urlDecode(std::string_view(url).substr(7)));
}

std::string fileUri(const fs::path& file) { return "file://" + urlEncodePath(file.string()); }

}  // namespace

// ---- XDG ----

XdgOpenInHandlers::XdgOpenInHandlers() {
  const char* home = std::getenv("HOME");
  fs::path h = home ? fs::path(home) : fs::path("/");
  // The user's directory must go in first: the lookups below walk these lists in order and let
  // earlier directories take precedence.
  dataDirs_.push_back(pathList(std::getenv("XDG_DATA_HOME"), {h / ".local/share"}).front());
  for (auto& d : pathList(std::getenv("XDG_DATA_DIRS"), {"/usr/local/share", "/usr/share"})) dataDirs_.push_back(d);
  configDirs_.push_back(pathList(std::getenv("XDG_CONFIG_HOME"), {h / ".config"}).front());
  for (auto& d : pathList(std::getenv("XDG_CONFIG_DIRS"), {"/etc/xdg"})) configDirs_.push_back(d);
}

XdgOpenInHandlers::XdgOpenInHandlers(std::vector<fs::path> dataDirs, std::vector<fs::path> configDirs)
    : dataDirs_(std::move(dataDirs)), configDirs_(std::move(configDirs)) {}

// Scans globs2 lines of the form weight:type:glob and compares each suffix with the lowercased
// file name. All lines of a directory are read, because a better match may follow a weaker one.
std::string XdgOpenInHandlers::mimeTypeForName(const std::string& fileName) {
  std::string name = lower(fs::path(fileName).filename().string());
  int bestWeight = -1;
  size_t bestLen = 0;
  std::string best;
  for (auto& dir : dataDirs_) {
    std::ifstream in(dir / "mime" / "globs2");
    std::string line;
    while (std::getline(in, line)) {
      if (line.empty() || line[0] == '#') continue;
      auto parts = splitList(line, ':');
      if (parts.size() < 3) continue;
      int weight = std::atoi(parts[0].c_str());
      std::string glob = lower(parts[2]);
      // Only the common "*.ext" form; longer matches and heavier weights win.
      if (glob.size() < 3 || glob.rfind("*.", 0) != 0 || glob.find_first_of("*?[", 1) != std::string::npos) continue;
      // The dot stays in the suffix, so "*.gz" matches "a.gz" but not "agz". The name must also be
      // longer than the suffix, so a file called just ".gz" has no match.
      std::string ext = glob.substr(1);
      if (name.size() <= ext.size() || name.compare(name.size() - ext.size(), ext.size(), ext) != 0) continue;
      // For "a.tar.gz", "*.gz" and "*.tar.gz" of equal weight both match, and the second wins with
      // 7 characters against 3. A heavier glob wins whatever its length.
      if (weight > bestWeight || (weight == bestWeight && ext.size() > bestLen)) {
        bestWeight = weight;
        bestLen = ext.size();
        best = parts[1];
      }
    }
    if (!best.empty()) break;  // the first directory that knows the name decides
  }
  return best;
}

// Collects desktop ids in order of preference, then resolves each to its desktop file.
// Configuration lists come before those in the data directories, and the caches come last, so
// explicit choices head the menu; `seen` keeps an id at its first position.
std::vector<OpenInApplication> XdgOpenInHandlers::applicationsForMimeType(const std::string& mime) {
  std::vector<std::string> ids;
  std::set<std::string> removed, seen;
  auto add = [&](const std::string& list) {
    for (auto& id : splitList(list, ';'))
      if (!removed.count(id) && seen.insert(id).second) ids.push_back(id);
  };
  std::vector<fs::path> lists;
  for (auto& c : configDirs_) lists.push_back(c / "mimeapps.list");
  for (auto& d : dataDirs_) lists.push_back(d / "applications" / "mimeapps.list");
  for (auto& f : lists) {
    Ini ini = readIni(f);
    // Removals are read before this file's additions, so they apply to this file and all later
    // ones, caches included. An id already added by an earlier file stays, which lets the user's
    // lists override the system's.
    if (auto it = ini["Removed Associations"].find(mime); it != ini["Removed Associations"].end())
      for (auto& id : splitList(it->second, ';')) removed.insert(id);
    if (auto it = ini["Default Applications"].find(mime); it != ini["Default Applications"].end()) add(it->second);
    if (auto it = ini["Added Associations"].find(mime); it != ini["Added Associations"].end()) add(it->second);
  }
  for (auto& d : dataDirs_) {
    Ini cache = readIni(d / "applications" / "mimeinfo.cache");
    if (auto it = cache["MIME Cache"].find(mime); it != cache["MIME Cache"].end()) add(it->second);
  }
  std::vector<OpenInApplication> apps;
  for (auto& id : ids) {
    for (auto& d : dataDirs_) {
      fs::path file = d / "applications" / id;
      std::error_code ec;
      if (!fs::is_regular_file(file, ec)) {
        // A dash in an id can stand for a subdirectory: "kde-viewer.desktop" is also tried as
        // "kde/viewer.desktop".
        std::string nested = id;
        std::replace(nested.begin(), nested.end(), '-', '/');
        file = d / "applications" / nested;
        if (!fs::is_regular_file(file, ec)) continue;
      }
      auto entry = readIni(file)["Desktop Entry"];
      // The first directory holding the file decides, even when the entry is unusable. Leaving the
      // loop here lets a user's copy with Hidden=true mask the system's entry of the same id;
      // continuing would bring that one back.
      if (entry["Type"] != "Application" || entry["Hidden"] == "true" || entry["Exec"].empty()) break;
      OpenInApplication app{id, entry["Name"], splitExec(entry["Exec"])};
      if (app.name.empty()) app.name = id;
      if (!app.exec.empty()) apps.push_back(std::move(app));
      break;
    }
  }
  return apps;
}

// Codes are replaced after the Exec line has been split, so a path containing spaces remains one
// argument. The list forms %F and %U receive the single file just as %f and %u do.
std::vector<std::string> XdgOpenInHandlers::commandFor(const OpenInApplication& app, const fs::path& file) {
  std::vector<std::string> argv;
  bool placed = false;
  for (const std::string& w : app.exec) {
    if (w == "%f" || w == "%F") {
      argv.push_back(file.string());
      placed = true;
    } else if (w == "%u" || w == "%U") {
      argv.push_back(fileUri(file));
      placed = true;
    } else if (w == "%i" || w == "%c" || w == "%k" || w == "%d" || w == "%D" || w == "%n" || w == "%N" ||
               w == "%v" || w == "%m") {
      continue;  // deprecated or icon/name codes: dropped
    } else {
      std::string out;
      for (size_t i = 0; i < w.size(); ++i) {
        // Here "100%%" becomes "100%" and "--title=%c" becomes "--title=". A lone '%' at the end
        // of the word is kept.
        if (w[i] == '%' && i + 1 < w.size()) {
          if (w[i + 1] == '%') out += '%';
          ++i;  // any other field code inside a word is dropped
        } else {
          out += w[i];
        }
      }
      argv.push_back(out);
    }
  }
  // An Exec line without a file code of its own still gets the file, as its last argument.
  if (!placed) argv.push_back(file.string());
  return argv;
}

bool XdgOpenInHandlers::launch(const OpenInApplication& app, const fs::path& file) {
  std::vector<std::string> words = commandFor(app, file);
  if (words.empty()) return false;
  std::vector<char*> argv;
  // argv holds pointers into the strings of `words`, so `words` must stay alive and unchanged
  // until the spawn call returns. The null pointer marks the end of the array.
  for (auto& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  // The program is looked up through PATH and inherits this process's environment. Success means
  // that a process was started, not that the application opened the file.
  if (posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) {
    vlog("open in: cannot start %s", words[0].c_str());
    return false;
  }
  // The application lives on its own; only its exit status is collected.
  std::thread([pid] {
    int status = 0;
    waitpid(pid, &status, 0);
  }).detach();
  return true;
}

// ---- recorded stand-ins ----

void RecordedOpenInHandlers::addHandler(const OpenInApplication& app, const std::vector<std::string>& mimeTypes) {
  handlers_.push_back({app, mimeTypes});
}

void RecordedOpenInHandlers::setMimeType(const std::string& ext, const std::string& mime) {
  types_.push_back({lower(ext), mime});
}

// Registered extensions need their leading dot, since extension() returns ".txt" for "a.txt". Only
// the last part counts, ".gz" for "a.tar.gz", and the earliest registration wins.
std::string RecordedOpenInHandlers::mimeTypeForName(const std::string& fileName) {
  std::string ext = lower(fs::path(fileName).extension().string());
  for (auto& [e, m] : types_)
    if (e == ext) return m;
  return "";
}

std::vector<OpenInApplication> RecordedOpenInHandlers::applicationsForMimeType(const std::string& mime) {
  std::vector<OpenInApplication> out;
  for (auto& [app, types] : handlers_)
    if (std::find(types.begin(), types.end(), mime) != types.end()) out.push_back(app);
  return out;
}

bool RecordedOpenInHandlers::launch(const OpenInApplication& app, const fs::path& file) {
  // A simulated failure returns before recording, so `launches` holds successful launches only.
  if (failLaunch) return false;
  launches.push_back({app.id, file});
  return true;
}

void setOpenInHandlerSource(std::shared_ptr<OpenInHandlerSource> source) {
  std::lock_guard lock(gSourceMutex);
  gSource = std::move(source);
}

// Creation happens under the lock, so concurrent first callers get the same source. After a reset
// to nullptr the next call builds a new XDG source, which reads the environment again. The
// returned pointer keeps a source alive even if it is replaced meanwhile.
std::shared_ptr<OpenInHandlerSource> openInHandlerSource() {
  std::lock_guard lock(gSourceMutex);
  if (!gSource) gSource = std::make_shared<XdgOpenInHandlers>();
  return gSource;
}

// ---- the controller ----

std::shared_ptr<DocumentInteractionController> DocumentInteractionController::interactionControllerWithURL(
    const std::string& url) {
  // Shared ownership is required: sendToApplication calls shared_from_this(), which throws for a
  // controller that no shared_ptr owns.
  return std::make_shared<DocumentInteractionController>(url);
}

DocumentInteractionController::DocumentInteractionController(const std::string& url) : file_(fileFromUrl(url)) {}

std::string DocumentInteractionController::url() const { return "file://" + file_.string(); }

std::vector<OpenInApplication> DocumentInteractionController::applications() const {
  std::error_code ec;
  if (!fs::is_regular_file(file_, ec)) return {};
  auto source = openInHandlerSource();
  // A type text with an extension is matched like a file name, so "public.png" is looked up by
  // ".png". One without a dot falls back to the file's own name.
  std::string name = fs::path(uti_).has_extension() ? uti_ : file_.filename().string();
  std::string mime = source->mimeTypeForName(name);
  if (mime.empty()) return {};
  return source->applicationsForMimeType(mime);
}

std::shared_ptr<ActionSheet> DocumentInteractionController::makeMenu() {
  // The list is kept as it was when the menu was built, because the click handler looks titles up
  // in it and registrations may change while the menu is open.
  menuApps_ = applications();
  if (menuApps_.empty()) return nullptr;
  std::vector<std::string> names;
  for (auto& a : menuApps_) names.push_back(a.name);
  // The sheet gets a weak pointer to this controller; a strong one held by the sheet would form an
  // ownership cycle with menu_.
  menu_ = std::make_shared<ActionSheet>("", weak_from_this(), std::string("Cancel"), std::nullopt, names);
  return menu_;
}

bool DocumentInteractionController::presentOpenInMenuFromRect(const Rect& rect, View* inView, bool animated) {
  auto sheet = makeMenu();
  if (!sheet) return false;
  sheet->showFromRect(rect, inView, animated);
  return true;
}

bool DocumentInteractionController::presentOpenInMenuFromBarButtonItem(const std::shared_ptr<BarButtonItem>& item,
                                                                      bool animated) {
  auto sheet = makeMenu();
  if (!sheet) return false;
  sheet->showFromBarButtonItem(item, animated);
  return true;
}

// Dismisses with the cancel button's index, which the click handler below answers without
// launching anything.
void DocumentInteractionController::dismissMenu(bool animated) {
  if (menu_ && menu_->isVisible()) menu_->dismissWithClickedButtonIndex(menu_->cancelButtonIndex(), animated);
}

void DocumentInteractionController::actionSheetClickedButtonAtIndex(ActionSheet& sheet, int index) {
  if (index == sheet.cancelButtonIndex() || index < 0) {
    if (auto d = delegate_.lock()) d->didDismissOpenInMenu(*this);
    return;
  }
  // The application buttons follow the cancel button's place in the order.
  std::string title = sheet.buttonTitleAtIndex(index);
  for (auto& app : menuApps_) {
    if (app.name == title) {
      // Copied before the delegate runs: a delegate that presents a new menu replaces menuApps_,
      // which would leave `app` dangling.
      OpenInApplication chosen = app;
      if (auto d = delegate_.lock()) d->didDismissOpenInMenu(*this);
      sendToApplication(chosen);
      return;
    }
  }
}

bool DocumentInteractionController::sendToApplication(const OpenInApplication& app) {
  // The posted callback holds this reference, so the controller survives until the end-of-sending
  // call even if its owner releases it earlier.
  auto keep = shared_from_this();
  if (auto d = delegate_.lock()) d->willBeginSendingToApplication(*this, app.id);
  bool ok = openInHandlerSource()->launch(app, file_);
  // The id is copied because `app` may be gone by the time this runs. The delegate is locked again
  // then, so one destroyed in between is not called.
  RunLoop::main().post([id = app.id, keep] {
    if (auto d = keep->delegate_.lock()) d->didEndSendingToApplication(*keep, id);
  });
  return ok;
}

}  // namespace vond::platform
