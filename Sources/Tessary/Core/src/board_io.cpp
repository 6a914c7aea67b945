#include "tessary_core/board_io.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <set>
#include <vector>

#include <nlohmann/json.hpp>

#include "tessary_core/core_shadow.hpp"
#include "tessary_core/element_json.hpp"
#include "tessary_core/files.hpp"
#include "tessary_core/media_files.hpp"
#include "tessary_core/workspace.hpp"
#include "zefra_engine/ce_base.h"
#include "zefra_engine/ce_core.h"

namespace tessary_core::board_io {
namespace {

namespace fs = std::filesystem;
using Json = nlohmann::json;
using Clock = std::chrono::steady_clock;

constexpr std::string_view kAssetsPrefix = "assets/";
constexpr int kAssetNameTries = 64;

// Process-wide registries of package folders: boards of a newer format (read only) and boards
// whose conversion to core form failed in this run (saved flat).
struct Registries {
  std::mutex lock;
  std::map<std::string, std::int64_t> newer;
  std::set<std::string> unconverted;
  std::optional<bool> coreFileSetting;
};

Registries& registries() {
  static Registries r;
  return r;
}

std::string folderKey(const Path& folder) {
  return folder.lexically_normal().string();
}

// A string the board library returned, freed once copied.
std::optional<std::string> taken(char* text) {
  if (!text) return std::nullopt;
  std::string out(text);
  ce_gm_free(text);
  return out;
}

double ms(Clock::time_point from) {
  return std::chrono::duration<double, std::milli>(Clock::now() - from).count();
}

// The "format" member of a board file's top-level object, read without building the document.
struct FormatHeader : nlohmann::json_sax<Json> {
  int depth = 0;
  bool object = false;
  bool atFormat = false;
  bool integer = false;
  std::optional<std::int64_t> format;
  bool formatPresent = false;

  bool value(std::optional<std::int64_t> v) {
    if (depth == 1 && atFormat) {
      formatPresent = true;
      integer = v.has_value();
      format = v;
    }
    atFormat = false;
    return true;
  }
  bool null() override { return value(std::nullopt); }
  bool boolean(bool) override { return value(std::nullopt); }
  bool number_integer(number_integer_t v) override { return value(v); }
  bool number_unsigned(number_unsigned_t v) override {
    if (v > static_cast<number_unsigned_t>(INT64_MAX)) return value(std::nullopt);
    return value(static_cast<std::int64_t>(v));
  }
  bool number_float(number_float_t, const string_t&) override { return value(std::nullopt); }
  bool string(string_t&) override { return value(std::nullopt); }
  bool binary(binary_t&) override { return value(std::nullopt); }
  bool start_object(std::size_t) override {
    if (depth == 0) object = true;
    value(std::nullopt);
    ++depth;
    return true;
  }
  bool key(string_t& k) override {
    atFormat = depth == 1 && k == "format";
    return true;
  }
  bool end_object() override {
    --depth;
    return true;
  }
  bool start_array(std::size_t) override {
    value(std::nullopt);
    ++depth;
    return true;
  }
  bool end_array() override {
    --depth;
    return true;
  }
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override {
    return false;
  }
};

// The header's integer "format", or none for a flat board (no object, no "format", or one that is
// not an integer).
std::optional<std::int64_t> headerFormat(std::string_view bytes) {
  FormatHeader header;
  const bool ok = Json::sax_parse(bytes, &header, Json::input_format_t::json, true, false);
  if (!ok || !header.object || !header.formatPresent || !header.integer) return std::nullopt;
  return header.format;
}

void failConversion(const Path& folder, const std::string& reason) {
  {
    Registries& r = registries();
    std::lock_guard<std::mutex> hold(r.lock);
    r.unconverted.insert(folderKey(folder));
  }
  std::printf("board conversion: %s stays as it was \u2014 %s\n", folder.filename().c_str(),
              reason.c_str());
  std::fflush(stdout);
}

Result<void> makeAssetsFolder(const Path& folder) {
  std::error_code ec;
  fs::create_directories(folder / "assets", ec);
  if (ec) return Error{"Could not make " + (folder / "assets").string() + ": " + ec.message()};
  return {};
}

bool hasDotDot(std::string_view rel) {
  std::size_t start = 0;
  while (start <= rel.size()) {
    const std::size_t end = std::min(rel.find('/', start), rel.size());
    if (rel.substr(start, end - start) == "..") return true;
    start = end + 1;
  }
  return false;
}

// The entry of `folder` whose name equals `name` in NFC; none when there is none.
std::optional<Path> nfcEntry(const Path& folder, const std::string& name) {
  const std::string wanted = files::nfc(name);
  std::error_code ec;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    if (files::nfc(it->path().filename().string()) == wanted) return it->path();
  }
  return std::nullopt;
}

// The JSON text of a value for the difference report; "-" for an absent one.
std::string plain(const Json* v) {
  if (!v) return "-";
  if (v->is_string()) return v->get<std::string>();
  return v->dump();
}

Json elementDict(const CanvasElement& e) {
  Result<Json> tree = elementTree(e);
  if (!tree || !tree->is_object()) return Json::object();
  return std::move(*tree);
}

std::map<std::string, std::vector<std::string>> orderMap(const BoardDocument& board) {
  std::map<std::string, std::vector<std::string>> out;
  for (const CanvasElement& e : board.elements) {
    std::string k = e.frameId().value_or("") + "/";
    const auto& groups = e.groupIds();
    for (auto it = groups.rbegin(); it != groups.rend(); ++it) {
      if (it != groups.rbegin()) k += "/";
      k += *it;
    }
    out[k].push_back(e.id());
  }
  return out;
}

std::optional<Json> settingsValue(BoardDocument board) {
  board.elements.clear();
  Result<std::string> text = boardJson(board);
  if (!text) return std::nullopt;
  Json v = Json::parse(*text, nullptr, false);
  if (v.is_discarded()) return std::nullopt;
  return v;
}

template <class Write>
Result<std::string> storeAsset(const Path& folder, const std::string& name, Write&& write) {
  Result<Path> assets = ownAssetsDir(folder);
  if (!assets) return Error{assets.error()};
  const std::string stem = Workspace::assetName(name);
  for (int i = 0; i < kAssetNameTries; ++i) {
    const std::string file = newUuid().substr(0, 8) + "-" + stem;
    Result<bool> written = write(*assets / file);
    if (!written) return Error{written.error()};
    if (*written) return std::string(kAssetsPrefix) + file;
  }
  return Error{"Could not find a free name for " + stem + " in " + assets->string()};
}

}  // namespace

void SessionClose::operator()(CeSession* session) const {
  ce_core_close(session);
}

std::optional<Path> resolve(std::string_view reference, const std::optional<Path>& base,
                            Outside outside) {
  if (reference.starts_with('/')) {
    const Path p{std::string(reference)};
    if (outside == Outside::follow) return p;
    if (base && safe_path::isInside(p, *base / "assets")) return p;
    return std::nullopt;
  }
  if (hasDotDot(reference)) return std::nullopt;
  if (!base) return Path(std::string(reference));
  const Path p = *base / std::string(reference);
  if (!reference.starts_with(kAssetsPrefix)) return p;
  const Path assets = *base / "assets";
  struct stat st {};
  if (::lstat(p.c_str(), &st) == 0) {
    if (safe_path::isInside(p, assets)) return p;
    return std::nullopt;
  }
  // The name as stored on another system may be in another Unicode form; look it up in NFC.
  const std::string rel(reference.substr(kAssetsPrefix.size()));
  Path found = assets;
  std::size_t start = 0;
  while (start < rel.size()) {
    const std::size_t end = std::min(rel.find('/', start), rel.size());
    if (end > start) {
      std::optional<Path> next = nfcEntry(found, rel.substr(start, end - start));
      if (!next) return p;  // missing: the reference's own path, inside the folder
      found = *next;
    }
    start = end + 1;
  }
  return safe_path::isInside(found, assets) ? std::optional<Path>(found) : std::nullopt;
}

Result<Path> ownAssetsDir(const Path& folder) {
  const Path a = folder / "assets";
  struct stat st {};
  const bool link = ::lstat(a.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
  if (!link) {
    std::error_code ec;
    fs::create_directories(a, ec);
    if (ec) return Error{"Could not make " + a.string() + ": " + ec.message()};
  }
  if (::lstat(a.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && safe_path::isInside(a, folder)) {
    return a;
  }
  return Error{"This board's assets folder is a link to somewhere else: nothing is written there."};
}

Result<std::string> writeAsset(std::string_view bytes, const std::string& name,
                               const Path& folder) {
  return storeAsset(folder, name,
                    [&](const Path& target) { return files::writeOnce(target, bytes); });
}

Result<std::string> importAsset(const Path& outside, const Path& folder) {
  return storeAsset(folder, outside.filename().string(), [&](const Path& target) -> Result<bool> {
    // Copied under a hidden name, then linked in: the target is never replaced.
    const Path tmp = target.parent_path() / ("." + newUuid() + ".import");
    std::error_code ec;
    fs::copy_file(outside, tmp, fs::copy_options::none, ec);
    if (ec) {
      fs::remove(tmp, ec);
      return Error{"Could not copy " + outside.string() + ": " + ec.message()};
    }
    const int linked = ::link(tmp.c_str(), target.c_str());
    const int err = errno;
    fs::remove(tmp, ec);
    if (linked == 0) return true;
    if (err == EEXIST) return false;
    return Error{"Could not copy " + outside.string() + ": " + std::strerror(err)};
  });
}

bool coreFiles() {
  {
    Registries& r = registries();
    std::lock_guard<std::mutex> hold(r.lock);
    if (r.coreFileSetting == false) return false;
  }
  const char* env = std::getenv("ZEFRA_CORE_FILE");
  return !(env && std::string_view(env) == "0");
}

void setCoreFileSetting(std::optional<bool> value) {
  Registries& r = registries();
  std::lock_guard<std::mutex> hold(r.lock);
  r.coreFileSetting = value;
}

std::optional<std::int64_t> newerFormat(const Path& folder) {
  Registries& r = registries();
  std::lock_guard<std::mutex> hold(r.lock);
  auto it = r.newer.find(folderKey(folder));
  if (it == r.newer.end()) return std::nullopt;
  return it->second;
}

std::string newerBoardMessage(std::int64_t format) {
  return "This board was saved by a newer Zefra (format " + std::to_string(format) +
         "). Update Zefra to change it; it is open read only.";
}

Result<Opened> open(const Path& folder) {
  Result<std::string> bytes = files::read(folder / "board.json");
  if (!bytes) return Error{bytes.error()};
  const std::optional<std::int64_t> format = headerFormat(*bytes);
  if (!format) {
    Result<BoardDocument> board = loadFlat(*bytes, folder);
    if (!board) return Error{board.error()};
    if (coreFiles()) (void)convert(*board, *bytes, folder);
    return Opened{std::move(*board), nullptr};
  }
  if (*format > 2) {
    Registries& r = registries();
    std::lock_guard<std::mutex> hold(r.lock);
    r.newer[folderKey(folder)] = *format;
  }
  const std::string corrupt = "The file " + (folder / "board.json").string() +
                              " could not be opened because it is damaged or in an unknown form.";
  CoreShadow::textMeasure();
  Session session(ce_core_open_file(bytes->c_str()));
  if (!session) return Error{*format > 2 ? newerBoardMessage(*format) : corrupt};
  std::optional<std::string> text = taken(ce_core_file_board(session.get()));
  if (!text) return Error{corrupt};
  Result<BoardRead> read = readBoard(*text);
  if (!read) return Error{read.error()};
  return Opened{std::move(read->board), std::move(session)};
}

Result<BoardDocument> loadFlat(std::string_view bytes, const Path& folder) {
  const std::string text(bytes);
  if (std::optional<std::string> migrated = taken(ce_core_migrate(text.c_str()))) {
    (void)files::writeOnce(folder / "board.before-auto-layout.json", bytes);
    Result<BoardRead> read = readBoard(*migrated);
    if (!read) return Error{read.error()};
    return std::move(read->board);
  }
  Result<BoardRead> read = readBoard(bytes);
  if (!read) return Error{read.error()};
  return std::move(read->board);
}

bool convert(const BoardDocument& board, std::string_view bytes, const Path& folder) {
  const Clock::time_point start = Clock::now();
  const std::string cannot = "the core could not convert it";
  Result<std::string> flat = boardJson(board);
  if (!flat) return failConversion(folder, cannot), false;
  std::optional<std::string> core = taken(ce_core_board_to_file(flat->c_str()));
  if (!core) return failConversion(folder, cannot), false;
  std::optional<std::string> back = taken(ce_core_file_to_board(core->c_str()));
  if (!back) return failConversion(folder, cannot), false;
  Result<BoardRead> reread = readBoard(*back);
  if (!reread) return failConversion(folder, "the converted board does not read"), false;
  if (std::optional<std::string> diff = sameBoard(board, reread->board)) {
    return failConversion(folder, *diff), false;
  }
  if (Result<bool> backup = files::writeOnce(folder / "board.before-core.json", bytes); !backup) {
    return failConversion(folder, backup.error()), false;
  }
  if (Result<void> w = files::writeAtomic(folder / "board.json", *core); !w) {
    return failConversion(folder, w.error()), false;
  }
  std::printf("board conversion: %s \u2014 %zu elements, %.0f ms, %.1f \u2192 %.1f MB\n",
              folder.filename().c_str(), board.elements.size(), ms(start),
              double(bytes.size()) / 1e6, double(core->size()) / 1e6);
  std::fflush(stdout);
  return true;
}

Result<void> save(const BoardDocument& board, const Path& folder) {
  if (std::optional<std::int64_t> format = newerFormat(folder)) {
    return Error{newerBoardMessage(*format)};
  }
  if (Result<void> made = makeAssetsFolder(folder); !made) return made;
  Result<std::string> flat = boardJson(board);
  if (!flat) return Error{flat.error()};
  bool unconverted = false;
  {
    Registries& r = registries();
    std::lock_guard<std::mutex> hold(r.lock);
    unconverted = r.unconverted.count(folderKey(folder)) > 0;
  }
  if (coreFiles() && !unconverted) {
    if (std::optional<std::string> core = taken(ce_core_board_to_file(flat->c_str()))) {
      return files::writeAtomic(folder / "board.json", *core);
    }
  }
  return files::writeAtomic(folder / "board.json", *flat);
}

bool unconverted(const Path& folder) {
  Registries& r = registries();
  std::lock_guard<std::mutex> hold(r.lock);
  return r.unconverted.count(folderKey(folder)) > 0;
}

Result<void> saveCore(const BoardDocument& rest, std::string_view document, const Path& folder) {
  if (Result<void> made = makeAssetsFolder(folder); !made) return made;
  const Clock::time_point t0 = Clock::now();
  Result<std::string> restJson = boardJson(rest);
  if (!restJson) return Error{restJson.error()};
  std::string buffer;
  buffer.reserve(restJson->size() + document.size() + 40);
  buffer += "{\"format\":2,\"board\":";
  buffer += *restJson;
  const Clock::time_point t1 = Clock::now();
  buffer += ",\"document\":";
  buffer += document;
  buffer += '}';
  Result<void> written = files::writeAtomic(folder / "board.json", buffer);
  if (std::getenv("ZEFRA_TIMING")) {
    std::printf("  save: rest %.0f ms (%.1f MB), document %.1f MB, write %.0f ms\n",
                std::chrono::duration<double, std::milli>(t1 - t0).count(),
                double(buffer.size() - document.size()) / 1e6, double(document.size()) / 1e6,
                ms(t1));
    std::fflush(stdout);
  }
  return written;
}

std::optional<std::string> sameBoard(const BoardDocument& a, const BoardDocument& b) {
  if (a.elements.size() != b.elements.size()) {
    return std::to_string(a.elements.size()) + " elements became " +
           std::to_string(b.elements.size());
  }
  std::map<std::string_view, const CanvasElement*> byId;
  for (const CanvasElement& e : b.elements) byId.emplace(e.id(), &e);
  for (const CanvasElement& e : a.elements) {
    auto it = byId.find(e.id());
    if (it == byId.end()) return "element " + e.id() + " is missing";
    if (e == *it->second) continue;
    const Json da = elementDict(e), db = elementDict(*it->second);
    std::set<std::string> keys;
    for (auto k = da.begin(); k != da.end(); ++k) keys.insert(k.key());
    for (auto k = db.begin(); k != db.end(); ++k) keys.insert(k.key());
    std::string culprit = "?";
    const Json* va = nullptr;
    const Json* vb = nullptr;
    for (const std::string& k : keys) {
      auto ia = da.find(k), ib = db.find(k);
      const Json* x = ia == da.end() ? nullptr : &*ia;
      const Json* y = ib == db.end() ? nullptr : &*ib;
      if (!x || !y || *x != *y) {
        culprit = k;
        va = x;
        vb = y;
        break;
      }
    }
    return "element " + e.id() + " (" + std::string(nameOf(e.kind())) + ") differs in " + culprit +
           ": " + plain(va) + " \u2192 " + plain(vb);
  }
  if (orderMap(a) != orderMap(b)) return std::string("the order inside a frame or group");
  const std::optional<Json> sa = settingsValue(a), sb = settingsValue(b);
  // A board that does not encode cannot be checked, so it never counts as the same board.
  if (!sa || !sb) return std::string("the board settings could not be encoded");
  if (*sa != *sb) return std::string("views, maps or board settings");
  return std::nullopt;
}

}  // namespace tessary_core::board_io
