#include "tessary_core/frames.hpp"

#include <unordered_map>

#include "json_util.hpp"

namespace tessary_core::frames {

namespace {

bool isFrame(const CanvasElement& e) { return e.kind() == CanvasElement::Kind::frame; }

bool inside(const CanvasElement& e, const std::set<std::string>& frames) {
  return e.frameId() && frames.count(*e.frameId()) != 0;
}

}  // namespace

std::vector<std::size_t> children(const std::set<std::string>& of, std::span<const CanvasElement> in) {
  std::set<std::string> frames;
  for (const CanvasElement& e : in) {
    if (isFrame(e) && of.count(e.id())) frames.insert(e.id());
  }
  if (frames.empty()) return {};
  // One more level of nested frames per pass; an id already taken is never added again, so a
  // cycle of frames ends.
  for (;;) {
    std::vector<std::string> next;
    for (const CanvasElement& e : in) {
      if (isFrame(e) && inside(e, frames) && !frames.count(e.id())) next.push_back(e.id());
    }
    if (next.empty()) break;
    frames.insert(next.begin(), next.end());
  }
  std::vector<std::size_t> out;
  for (std::size_t i = 0; i < in.size(); ++i) {
    if (inside(in[i], frames)) out.push_back(i);
  }
  return out;
}

std::set<std::string> withChildren(const std::set<std::string>& ids, std::span<const CanvasElement> in) {
  std::set<std::string> out = ids;
  for (std::size_t i : children(ids, in)) out.insert(in[i].id());
  return out;
}

}  // namespace tessary_core::frames

namespace tessary_core::masks {

namespace {

using detail::Json;

std::map<std::string, std::string> textMap(const Json& info, const char* key) {
  std::map<std::string, std::string> out;
  const Json* v = detail::present(info, key);
  if (!v || !v->is_object()) return out;
  for (auto it = v->begin(); it != v->end(); ++it) {
    if (!it->is_string()) return {};  // all texts or nothing
    out.emplace(it.key(), it->get<std::string>());
  }
  return out;
}

template <class T>
std::map<std::string, T> numberMap(const Json& info, const char* key) {
  std::map<std::string, T> out;
  const Json* v = detail::present(info, key);
  if (!v || !v->is_object()) return out;
  for (auto it = v->begin(); it != v->end(); ++it) {
    if (it->is_number()) out.emplace(it.key(), it->get<T>());
  }
  return out;
}

std::optional<std::size_t> rowBelow(const RowOf& index, const std::string& id, std::size_t count) {
  std::optional<std::size_t> row = index(id);
  if (row && *row < count) return row;
  return std::nullopt;
}

}  // namespace

Relations relationsFrom(const nlohmann::json& info) {
  if (!info.is_object()) return {};
  return {textMap(info, "maskOf"), numberMap<std::int64_t>(info, "kind"), textMap(info, "blurOf"),
          numberMap<double>(info, "blurRadius")};
}

MaskRows indices(const Relations& r, std::span<const CanvasElement> elements) {
  std::unordered_map<std::string, std::size_t> rows;
  for (std::size_t i = 0; i < elements.size(); ++i) rows[elements[i].id()] = i;
  return indices(r, elements.size(), [&](const std::string& id) -> std::optional<std::size_t> {
    auto it = rows.find(id);
    if (it == rows.end()) return std::nullopt;
    return it->second;
  });
}

MaskRows indices(const Relations& r, std::size_t count, const RowOf& index) {
  MaskRows out{std::vector<std::int32_t>(count, -1), std::vector<std::uint8_t>(count, 0)};
  if (r.kind.empty()) return out;
  for (const auto& [id, code] : r.kind) {
    if (auto row = rowBelow(index, id, count)) out.kind[*row] = static_cast<std::uint8_t>(code);
  }
  for (const auto& [id, mask] : r.maskOf) {
    auto row = rowBelow(index, id, count);
    auto maskRow = rowBelow(index, mask, count);
    if (row && maskRow) out.maskOf[*row] = static_cast<std::int32_t>(*maskRow);
  }
  return out;
}

BlurRows blurIndices(const Relations& r, std::size_t count, const RowOf& index) {
  BlurRows out{std::vector<std::int32_t>(count, -1), {}, {}};
  if (r.blurOf.empty()) return out;
  for (const auto& [id, root] : r.blurOf) {
    auto row = rowBelow(index, id, count);
    auto rootRow = rowBelow(index, root, count);
    if (row && rootRow) out.of[*row] = static_cast<std::int32_t>(*rootRow);
  }
  for (const auto& [id, radius] : r.blurRadius) {
    if (auto row = rowBelow(index, id, count)) {
      out.roots.push_back(static_cast<std::uint32_t>(*row));
      out.radius.push_back(static_cast<float>(radius));
    }
  }
  return out;
}

}  // namespace tessary_core::masks
