// Review comment threads of a document: each thread is pinned to a place on a page, optionally to
// a node, and holds its comments and a resolved flag. The document keeps them under "comments"
// and reads, copies and writes them back. Reading a comment accepts the author as a plain name or
// as an author object beside separate id and colour keys, and stores one flat form.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "quadrel_doc/geom.hpp"
#include "quadrel_doc/node_id.hpp"
#include "quadrel_doc/paint.hpp"

namespace quadrel_doc::json_io {
class TextWriter;
}

namespace quadrel_doc::comments {

struct CommentAnchor {
  NodeId page;
  std::optional<NodeId> node;
  geom::Vec2 offset;
  friend bool operator==(const CommentAnchor&, const CommentAnchor&) = default;
};

// Times are the texts stored; nothing interprets them.
struct Comment {
  std::string id;
  std::string author;  // never empty after reading: "Anonymous" stands in
  std::optional<std::string> author_id;
  std::optional<paint::Color> author_color;
  std::string text;
  std::string created;
  std::optional<std::string> edited;
  friend bool operator==(const Comment&, const Comment&) = default;
};

struct CommentThread {
  std::string id;
  CommentAnchor anchor;
  std::vector<Comment> messages;
  bool resolved = false;
  friend bool operator==(const CommentThread&, const CommentThread&) = default;
};

// JSON (conventions in json_io.hpp). A comment writes "author_id" and "author_color" only when
// present, every other absent value as null. Its reader is the normalising one described above.
void read_into(const nlohmann::json& v, CommentAnchor& out);
void read_into(const nlohmann::json& v, Comment& out);
void read_into(const nlohmann::json& v, CommentThread& out);
void write_text(json_io::TextWriter& w, const CommentAnchor& v);
void write_text(json_io::TextWriter& w, const Comment& v);
void write_text(json_io::TextWriter& w, const CommentThread& v);
nlohmann::json to_tree(const CommentAnchor& v);
nlohmann::json to_tree(const Comment& v);
nlohmann::json to_tree(const CommentThread& v);

}  // namespace quadrel_doc::comments
