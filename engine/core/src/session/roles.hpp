// Node data keys through which the board marks what a node is for the shell, and the small
// readers of them that the session's sources share.
#pragma once

#include <optional>
#include <string>
#include <string_view>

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

// Refits the node and then each of its ancestors below the page root.
void refit_up(Session& s, quadrel_doc::NodeId from);
// The number of the node's ancestors; bounded by the node count, so a parent loop cannot hang it.
std::size_t depth_of(const quadrel_doc::Document& doc, quadrel_doc::NodeId id);

}  // namespace zefra_core::session
