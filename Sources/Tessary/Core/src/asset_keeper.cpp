#include "tessary_core/asset_keeper.hpp"

#include <stdlib.h>
#include <sys/stat.h>

#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <future>
#include <mutex>
#include <thread>

#include <nlohmann/json.hpp>

#include "digest.hpp"
#include "tessary_core/files.hpp"
#include "tessary_core/media_files.hpp"
#include "zefra_engine/ce_base.h"
#include "zefra_engine/ce_core.h"

namespace tessary_core {
namespace {

namespace fs = std::filesystem;
using Json = nlohmann::json;

bool logging() {
  return std::getenv("ZEFRA_ASSET_LOG") != nullptr;
}

void logLine(const std::string& line) {
  if (!logging()) return;
  std::printf("assets: %s\n", line.c_str());
  std::fflush(stdout);
}

std::string lastName(const std::optional<fs::path>& p) {
  return p ? p->filename().string() : std::string("none");
}

std::string realPathOf(const fs::path& p) {
  if (char* real = ::realpath(p.c_str(), nullptr)) {
    std::string s(real);
    std::free(real);
    return s;
  }
  return p.string();
}

// The keeper's record of one package: where the files it trashed went.
fs::path recordPath(const fs::path& folder) {
  return files::dataRoot() / "Asset Keeper" / (digest::sha256Hex(realPathOf(folder)) + ".json");
}

// The package's assets folder when it counts: a real folder (no link) inside the package.
std::optional<fs::path> countingAssets(const fs::path& folder) {
  const fs::path a = folder / "assets";
  struct stat st {};
  if (::lstat(a.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return std::nullopt;
  if (!safe_path::isInside(a, folder)) return std::nullopt;
  return a;
}

void collectStrings(const Json& v, const std::vector<std::string>& prefixes,
                    std::set<std::string>& used) {
  if (v.is_string()) {
    const std::string& raw = v.get_ref<const std::string&>();
    if (raw.find("assets/") == std::string::npos) return;
    const std::string s = files::nfc(raw);
    for (const std::string& prefix : prefixes) {
      if (s.size() <= prefix.size() || !s.starts_with(prefix)) continue;
      const std::string rest = s.substr(prefix.size());
      used.insert(rest);
      if (const std::size_t slash = rest.find('/'); slash != std::string::npos) {
        used.insert(rest.substr(0, slash));
      }
    }
  } else if (v.is_structured()) {
    for (const Json& item : v) collectStrings(item, prefixes, used);
  }
}

}  // namespace

// A serial work queue on its own thread ("zefra.assets").
struct AssetKeeper::Queue {
  std::mutex lock;
  std::condition_variable wake;
  std::deque<std::function<void()>> work;
  // Main-thread work of finished moves, without a `toMain`: run by `drain`.
  std::deque<std::function<void()>> done;
  bool stopping = false;
  std::thread thread{[this] { run(); }};

  ~Queue() {
    {
      std::lock_guard<std::mutex> hold(lock);
      stopping = true;
    }
    wake.notify_one();
    thread.join();
  }
  void run() {
    for (;;) {
      std::function<void()> job;
      {
        std::unique_lock<std::mutex> hold(lock);
        wake.wait(hold, [&] { return stopping || !work.empty(); });
        if (work.empty()) return;
        job = std::move(work.front());
        work.pop_front();
      }
      job();
    }
  }
  void async(std::function<void()> job) {
    {
      std::lock_guard<std::mutex> hold(lock);
      work.push_back(std::move(job));
    }
    wake.notify_one();
  }
  void sync(const std::function<void()>& job) {
    std::promise<void> finished;
    async([&] {
      job();
      finished.set_value();
    });
    finished.get_future().wait();
  }
};

std::optional<AssetKeeper::Used> AssetKeeper::usedIn(std::string_view boardJson,
                                                     const std::vector<std::string>& names,
                                                     const Path& folder) {
  const Json board = Json::parse(boardJson, nullptr, false);
  if (!board.is_object()) return std::nullopt;
  auto elements = board.find("elements");
  if (elements == board.end() || !elements->is_array()) return std::nullopt;
  std::vector<std::string> prefixes{"assets/", files::nfc(folder.string()) + "/assets/"};
  if (const std::string real = files::nfc(realPathOf(folder)) + "/assets/"; real != prefixes[1]) {
    prefixes.push_back(real);
  }
  std::set<std::string> named;
  collectStrings(board, prefixes, named);
  Used out;
  out.elements = static_cast<long>(elements->size());
  for (const std::string& name : names) {
    if (named.count(files::nfc(name))) out.names.insert(name);
  }
  return out;
}

std::optional<AssetKeeper::Used> AssetKeeper::usedBy(CeSession* session,
                                                     const std::vector<std::string>& names,
                                                     const Path& folder) {
  if (!session) return std::nullopt;
  char* board = ce_core_board(session);
  if (!board) return std::nullopt;
  const std::string text(board);
  ce_core_string_free(board);
  return usedIn(text, names, folder);
}

AssetKeeper::AssetKeeper() : io_(std::make_unique<Queue>()), alive_(std::make_shared<bool>(true)) {}

AssetKeeper::~AssetKeeper() {
  io_.reset();
}

void AssetKeeper::drain() {
  io_->sync([] {});
  std::deque<std::function<void()>> done;
  {
    std::lock_guard<std::mutex> hold(io_->lock);
    done.swap(io_->done);
  }
  for (auto& job : done) job();
}

std::optional<AssetKeeper::Path> AssetKeeper::assetsFolder() const {
  if (!folder_) return std::nullopt;
  return countingAssets(*folder_);
}

void AssetKeeper::record() {
  if (!folder_) return;
  const fs::path file = recordPath(*folder_);
  std::error_code ec;
  if (trashed_.empty()) {
    fs::remove(file, ec);
    return;
  }
  Json entries = Json::object();
  for (const auto& [name, where] : trashed_) entries[name] = where.string();
  fs::create_directories(file.parent_path(), ec);
  const Json rec{{"folder", realPathOf(*folder_)}, {"trashed", entries}};
  (void)files::writeAtomic(file, rec.dump(-1, ' ', false, Json::error_handler_t::replace));
}

void AssetKeeper::opened(const std::optional<Path>& folder) {
  folder_ = folder;
  trashed_.clear();
  if (folder_) {
    Result<std::string> text = files::read(recordPath(*folder_));
    const Json rec = text ? Json::parse(*text, nullptr, false) : Json();
    if (rec.is_object() && rec.value("folder", std::string()) == realPathOf(*folder_)) {
      if (auto t = rec.find("trashed"); t != rec.end() && t->is_object()) {
        for (auto it = t->begin(); it != t->end(); ++it) {
          if (it->is_string()) trashed_[it.key()] = Path(it->get<std::string>());
        }
      }
    }
  }
  schedule(3);
}

void AssetKeeper::edited() {
  logLine("edited (folder " + lastName(folder_) + ")");
  if (!folder_ || !enabled) return;
  if (!trashed_.empty()) restore();
  schedule(2);
}

void AssetKeeper::schedule(double seconds) {
  if (!enabled) return;
  pending_ = seconds;
  if (arm) arm(seconds);
}

void AssetKeeper::sweep() {
  pending_.reset();
  const bool live = busy && busy();
  logLine(std::string("sweep (enabled ") + (enabled ? "true" : "false") + ", folder " +
          lastName(folder_) + ", live " + (live ? "true" : "false") + ")");
  if (!enabled || !folder_) return;
  if (live) return schedule(1);
  const std::optional<Path> assets = assetsFolder();
  if (!assets) return;
  if (!used) return schedule(1);

  std::vector<std::string> candidates;
  std::error_code ec;
  for (fs::directory_iterator it(*assets, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (name.starts_with('.') || it->is_symlink(ec)) continue;
    if (!safe_path::isInside(it->path(), *assets)) continue;
    candidates.push_back(name);
  }
  const std::optional<Used> answer = used(candidates, *folder_);
  if (!answer) return schedule(1);
  // A board that shows no elements never loses files.
  if (answer->elements < 1) return;
  std::vector<std::string> unused;
  for (const std::string& name : candidates) {
    if (!answer->names.count(name)) unused.push_back(name);
  }
  if (unused.empty()) return;

  const Path folder = *folder_;
  const Path expected = *assets;
  std::weak_ptr<bool> alive = alive_;
  io_->async([this, alive, folder, expected, unused] {
    std::vector<std::pair<std::string, Path>> moved;
    const std::optional<Path> now = countingAssets(folder);
    if (now && *now == expected) {
      const std::string root = realPathOf(expected) + "/";
      for (const std::string& name : unused) {
        const Path file = expected / name;
        struct stat st {};
        if (::lstat(file.c_str(), &st) != 0 || S_ISLNK(st.st_mode)) continue;
        char* real = ::realpath(file.c_str(), nullptr);
        if (!real) continue;
        const std::string r(real);
        std::free(real);
        if (!r.starts_with(root)) continue;
        if (Result<Path> to = files::moveToTrash(file)) moved.emplace_back(name, *to);
      }
    }
    auto finish = [this, alive, folder, moved] {
      if (alive.expired() || folder_ != folder) return;
      for (const auto& [name, where] : moved) trashed_[name] = where;
      record();
      logLine(std::to_string(moved.size()) + " unused files to the Trash");
      restore();
    };
    if (toMain) {
      toMain(finish);
    } else {
      std::lock_guard<std::mutex> hold(io_->lock);
      io_->done.push_back(finish);
    }
  });
}

void AssetKeeper::restore() {
  if (!folder_ || trashed_.empty() || !used) return;
  std::vector<std::string> names;
  for (const auto& entry : trashed_) names.push_back(entry.first);
  const std::optional<Used> answer = used(names, *folder_);
  if (!answer || answer->names.empty()) return;
  const std::optional<Path> assets = assetsFolder();
  if (!assets) return;
  const Path folder = *folder_;
  const Path expected = *assets;
  std::vector<std::pair<std::string, Path>> back;
  for (const std::string& name : answer->names) {
    if (auto it = trashed_.find(name); it != trashed_.end()) back.emplace_back(name, it->second);
  }
  io_->sync([&] {
    const std::optional<Path> now = countingAssets(folder);
    if (!now || *now != expected) return;
    for (const auto& [name, where] : back) (void)files::restoreFromTrash(where, expected / name);
  });
  for (const std::string& name : answer->names) trashed_.erase(name);
  record();
}

}  // namespace tessary_core
