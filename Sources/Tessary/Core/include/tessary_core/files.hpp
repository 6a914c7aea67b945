// Files of the board packages and the workspace: whole-file reads, atomic replacement (a temporary
// file in the same folder, flushed to disk, then renamed), write-once backups, Unicode NFC for
// file names, the XDG data folders and the freedesktop Trash with restore.
//
// Used by the board package reader and writer, the library store, the workspace mirror and the
// asset keeper; all functions are reentrant.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "tessary_core/result.hpp"

namespace tessary_core::files {

using Path = std::filesystem::path;

// The whole file; the error names the path and the system's reason.
Result<std::string> read(const Path& path);

// Replaces the file at `path` with `bytes` so that a reader (or a crash) sees either the old file
// or the new one, never part of either: write a temporary file beside it, flush it, rename it over
// `path`, flush the folder. A failure leaves `path` as it was and removes the temporary file.
Result<void> writeAtomic(const Path& path, std::string_view bytes);

// Writes `bytes` to `path` only when nothing is there, atomically: an existing file is never
// replaced. False (and no error) when `path` already existed.
Result<bool> writeOnce(const Path& path, std::string_view bytes);

// Unicode Normalization Form C of UTF-8 text; text that is not UTF-8 comes back unchanged.
std::string nfc(std::string_view text);

// The user's data folder ($XDG_DATA_HOME, else ~/.local/share).
Path dataHome();
// The program's own data root: dataHome() / "Tessary".
Path dataRoot();
// The program's caches ($XDG_CACHE_HOME, else ~/.cache) / "Tessary".
Path cachesRoot();

// The freedesktop Trash of the data folder (dataHome() / "Trash").
Path trashDir();
// Moves a file or folder to the Trash with its ".trashinfo" record; the location in the Trash.
// The item stays where it was on any failure (a Trash on another file system included).
Result<Path> moveToTrash(const Path& path);
// Moves an item back from its location in the Trash to `to` (never over an existing entry) and
// removes its ".trashinfo" record.
Result<void> restoreFromTrash(const Path& trashed, const Path& to);

}  // namespace tessary_core::files
