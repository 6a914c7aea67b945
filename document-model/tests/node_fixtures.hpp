// Builders shared by the document, journal, style and variable tests: nodes by id and kind, the
// sample page tree, id lists and solid paints.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <limits>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "quadrel_doc/document.hpp"

namespace quadrel_doc::testing {

inline constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();

inline const paint::Color kRed{1, 0, 0, 1};
inline const paint::Color kGreen{0, 1, 0, 1};
inline const paint::Color kBlue{0, 0, 1, 1};
inline const paint::Color kBlack{0, 0, 0, 1};

inline node::Node make(std::uint64_t id, node::NodeKind kind) {
  return node::Node::make(NodeId{id}, std::move(kind));
}

inline std::vector<NodeId> ids(std::initializer_list<std::uint64_t> list) {
  std::vector<NodeId> out;
  for (const std::uint64_t v : list) out.push_back(NodeId{v});
  return out;
}

// Page 1 holding frame 2, which holds rectangle 3 and frame 4; frame 4 holds text 5.
inline Document sample() {
  Document d = Document::make_new("sample");
  const NodeId page = d.add_page("Page 1");
  EXPECT_EQ(page, NodeId{1});
  EXPECT_TRUE(d.insert(NodeId{1}, make(2, node::NodeKind::Frame{})));
  EXPECT_TRUE(d.insert(NodeId{2}, make(3, node::NodeKind::Rectangle{})));
  EXPECT_TRUE(d.insert(NodeId{2}, make(4, node::NodeKind::Frame{})));
  EXPECT_TRUE(d.insert(NodeId{4}, make(5, node::NodeKind::Text{})));
  return d;
}

inline paint::Paint solid(paint::Color c, float opacity = 1) {
  paint::Paint p{paint::Solid{c}};
  p.opacity = opacity;
  return p;
}

// The text properties of a text node.
inline node::TextProps& text(node::Node& n) {
  return n.kind.get_if<node::NodeKind::Text>()->props;
}

}  // namespace quadrel_doc::testing
