// Node data keys through which the board marks what a node is for the shell, and the small
// readers of them that the session's sources share.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "quadrel_doc/document.hpp"
#include "quadrel_doc/node.hpp"

namespace zefra_core::session {

inline constexpr std::string_view kRoleKey = "zefra.role";
inline constexpr std::string_view kFrameElementKey = "zefra.frameElement";
inline constexpr std::string_view kGeometryKey = "zefra.geometry";
// Role of a grouping node that is not an element itself.
inline constexpr std::string_view kGroup = "group";
// Role of the node that carries a frame element.
inline constexpr std::string_view kLayoutGroup = "layoutGroup";

const std::string* data_of(const quadrel_doc::node::Node& node, std::string_view key);
bool has_role(const quadrel_doc::node::Node& node, std::string_view role);
// The "id" of the frame element record stored on a layout group, when it reads.
std::optional<std::string> frame_element_id(const quadrel_doc::node::Node& node);
// The source id, else "n" and the NodeId in decimal.
std::string plain_id(const quadrel_doc::node::Node& node);
class Session;

// The inverse of `t`; a singular transform inverts to the identity, so a collapsed parent leaves
// its children usable.
quadrel_doc::geom::Affine inverse_or_identity(const quadrel_doc::geom::Affine& t);

// Refits the node and then each of its ancestors below the page root.
void refit_up(Session& s, quadrel_doc::NodeId from);
// The element id a node without one gets: "n" and its NodeId in decimal, followed by "-1", "-2"
// and so on while `taken` (a set or map keyed by id text) holds it.
template <class Taken>
std::string free_name(quadrel_doc::NodeId id, const Taken& taken) {
  const std::string base = "n" + std::to_string(id.value);
  std::string candidate = base;
  for (std::uint64_t k = 1; taken.count(candidate) > 0; ++k) {
    candidate = base + "-" + std::to_string(k);
  }
  return candidate;
}

// The node's parent and its position among the parent's children; none for a root, a missing
// parent or a parent that does not list the node.
std::optional<std::pair<quadrel_doc::NodeId, std::size_t>> parent_and_index(
    const quadrel_doc::Document& doc, quadrel_doc::NodeId node);
// The number of the node's ancestors; bounded by the node count, so a parent loop cannot hang it.
std::size_t depth_of(const quadrel_doc::Document& doc, quadrel_doc::NodeId id);

}  // namespace zefra_core::session
