// The library: a folder of saved element groups a person can drop onto any board again. Each
// group is "<ID>.json" ({"name", "created", "elements"}, positions relative to the group) with an
// optional picture "<ID>.png". The sidebar lists `items`, the canvas adds the selection, the grid
// moves groups to the Trash, and the editor places fresh copies with new ids. Main thread only.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tessary_core/canvas_element.hpp"
#include "tessary_core/result.hpp"

namespace tessary_core {

class LibraryStore {
 public:
  using Path = std::filesystem::path;

  struct Item {
    std::string id;
    std::string name;
    double created = 0;  // seconds since 2001-01-01 00:00:00 UTC
    Path thumbnail;      // "<ID>.png", whether or not it exists
    friend bool operator==(const Item&, const Item&) = default;
  };

  // Makes the folder when missing and lists it.
  explicit LibraryStore(Path dir);

  const Path& dir() const { return dir_; }
  // Newest first.
  const std::vector<Item>& items() const { return items_; }
  // Called whenever `items` is replaced.
  std::function<void()> changed;

  void reload();
  // Saves the elements (moved so their bounds start at 0,0) and the picture; the new group's ID.
  Result<std::string> add(std::vector<CanvasElement> elements, const std::string& name,
                          const std::optional<std::string>& png = std::nullopt);
  // Moves the group's files to the Trash (a missing picture is no error) and lists again.
  void remove(const std::string& id);
  // The group's elements with new ids and group ids and their bindings remapped; none when the
  // group does not read.
  std::vector<CanvasElement> instantiate(const std::string& id) const;

 private:
  Path dir_;
  std::vector<Item> items_;
};

}  // namespace tessary_core
