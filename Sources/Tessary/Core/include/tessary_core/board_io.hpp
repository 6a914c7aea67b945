// Board packages on disk. A package is a folder holding "board.json" (core form
// {"format":2,"board":...,"document":...}, or flat form: the board JSON alone), the folder "assets"
// with the files its elements name, and write-once backups. The stored document inside the core
// form belongs to the board library and passes through the C interface untouched.
//
// Every write of "board.json" is atomic (a reader or a crash sees the old board or the new one);
// assets never overwrite a file; references into "assets/" never leave the assets folder. All
// functions may be called from any thread.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "tessary_core/board.hpp"
#include "tessary_core/result.hpp"

struct CeSession;

namespace tessary_core::board_io {

using Path = std::filesystem::path;

// Whether an absolute element reference outside the package may be followed: a board that came
// from elsewhere may name any file on this machine, so only the caller can allow it.
enum class Outside { refuse, follow };

// The file an element reference ("assets/<name>" or an absolute path) names. "assets/" references
// with a base folder are confined to its assets folder: a ".." part, or a resolved path outside the
// folder, gives none; a name is also found when the file on disk carries it in another Unicode
// form (NFD names copied from another system). Absolute references are followed when they lie in
// the package's assets folder or when `outside` allows it. Without a base an "assets/" reference
// stays relative (to the current folder).
std::optional<Path> resolve(std::string_view reference, const std::optional<Path>& base,
                            Outside outside = Outside::refuse);

// The package's assets folder (made when missing); refused when "assets" is a link or leads out
// of the package.
Result<Path> ownAssetsDir(const Path& folder);

// Stores bytes as a new asset file named "<8 hex>-<asset name>"; never replaces a file (another
// prefix is drawn). The reference "assets/<file name>".
Result<std::string> writeAsset(std::string_view bytes, const std::string& name, const Path& folder);
// Copies an outside file in as a new asset, the same way.
Result<std::string> importAsset(const Path& outside, const Path& folder);

// The core-files switch: off when the settings hold "zefra.coreFile" = false, else off when
// ZEFRA_CORE_FILE is exactly "0", else on.
bool coreFiles();
// The settings value of "zefra.coreFile" (none: not set); given by the shell's settings at start.
void setCoreFileSetting(std::optional<bool> value);

struct SessionClose {
  void operator()(CeSession* session) const;
};
using Session = std::unique_ptr<CeSession, SessionClose>;

struct Opened {
  BoardDocument board;
  Session session;  // the board library's board, only when the file was in core form
};

// Reads the package's board (converting a flat board to core form when the switch is on).
Result<Opened> open(const Path& folder);
// Writes the whole board (core form when the switch is on); refused for a board of a newer format.
Result<void> save(const BoardDocument& board, const Path& folder);
// Writes core form from the board without elements and the library's stored document bytes.
Result<void> saveCore(const BoardDocument& rest, std::string_view document, const Path& folder);

// Whether the folder's flat board stayed flat when it was opened in this run (its conversion was
// refused), so it must not be written in core form.
bool unconverted(const Path& folder);
// The format of a board newer than this version opened from the folder in this run, if any.
std::optional<std::int64_t> newerFormat(const Path& folder);
// "This board was saved by a newer Zefra (format N). Update Zefra to change it; it is open read
// only."
std::string newerBoardMessage(std::int64_t format);

// Reads a flat board file (migrating an older one through the board library). Used by `open`.
Result<BoardDocument> loadFlat(std::string_view bytes, const Path& folder);
// Converts the package to core form when the library reads the converted board back the same;
// false (with a "board conversion: " line) when it stays flat. Used by `open`.
bool convert(const BoardDocument& board, std::string_view bytes, const Path& folder);

// None when the two boards match, else a short text naming the first difference. A board that
// cannot be encoded never matches.
std::optional<std::string> sameBoard(const BoardDocument& a, const BoardDocument& b);

}  // namespace tessary_core::board_io
