// Which board elements count as pictures and what moves with each: pictures taken with the unit
// that carries them (themselves, or their pixel or mask container), pictures left alone with the
// reason, and the pixel layers and masks with the picture they belong to. The group-by and gather
// operations, grid browsing and the assistant's tools read these lists; nothing here changes the
// board.
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "zefra_core/session.hpp"

namespace zefra_core::session {

struct GatherLists {
  // (picture id, unit id): the element that moves for the picture.
  std::vector<std::pair<std::string, std::string>> take;
  // (element id, "moodboard" | "design" | "pixelLayer" | "mask").
  std::vector<std::pair<std::string, std::string>> skip;
  // (layer id, base picture id).
  std::vector<std::pair<std::string, std::string>> layers;
};

// Sorts the listed elements (unknown ids dropped, repeats sorted again), or without a list every
// element of the board in board order. `with_files` counts file cards as pictures.
GatherLists gather_list_of(const Session& s, const std::optional<std::vector<std::string>>& ids,
                           bool with_files);

struct TopFrames {
  // Per given id: the index of its outermost frame, or none.
  std::vector<std::optional<std::size_t>> frame_of;
  // x, y, width, height per frame.
  std::vector<std::array<double, 4>> frame_rects;
  std::vector<std::string> frame_names;
};

// The outermost frames of the given elements, numbered in the order the ids first reach them.
TopFrames top_frames_named(const Session& s, const std::vector<std::string>& ids);

// {"take": [[picture, unit], ...], "skip": {id: reason}, "layers": [[layer, base], ...]} without
// file cards.
Json gather(const Session& s, const std::optional<std::vector<std::string>>& ids);

}  // namespace zefra_core::session
