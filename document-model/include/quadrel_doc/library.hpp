// A document's relation to shared libraries: the libraries it has enabled, what it has published
// as a library itself, and the assets it uses from other libraries. The document holds one
// `LibraryState` under "library" and reads, copies and writes it back field for field; nothing
// derives anything from it.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "quadrel_doc/node_id.hpp"

namespace quadrel_doc::json_io {
class TextWriter;
}

namespace quadrel_doc::library {

enum class LibraryAssetKind { Component, ComponentSet, Style, Variable, VariableCollection };

struct LibraryRef {
  std::string id;
  std::string name;
  std::uint32_t version = 0;
  friend bool operator==(const LibraryRef&, const LibraryRef&) = default;
};

struct PublishInfo {
  std::string library_id;
  std::string name;
  std::uint32_t version = 0;
  std::string description;
  std::string published_at;
  friend bool operator==(const PublishInfo&, const PublishInfo&) = default;
};

struct ExternalAsset {
  std::string library_id;
  std::uint32_t version = 0;
  LibraryAssetKind kind = LibraryAssetKind::Component;
  std::optional<NodeId> node;
  std::optional<std::string> local_key;
  friend bool operator==(const ExternalAsset&, const ExternalAsset&) = default;
};

struct LibraryState {
  std::optional<PublishInfo> published;
  std::vector<LibraryRef> enabled;
  std::map<std::string, ExternalAsset> external;
  friend bool operator==(const LibraryState&, const LibraryState&) = default;
};

// JSON (conventions in json_io.hpp). Every key is always written, absent values as null.
void read_into(const nlohmann::json& v, LibraryAssetKind& out);
void read_into(const nlohmann::json& v, LibraryRef& out);
void read_into(const nlohmann::json& v, PublishInfo& out);
void read_into(const nlohmann::json& v, ExternalAsset& out);
void read_into(const nlohmann::json& v, LibraryState& out);
void write_text(json_io::TextWriter& w, LibraryAssetKind v);
void write_text(json_io::TextWriter& w, const LibraryRef& v);
void write_text(json_io::TextWriter& w, const PublishInfo& v);
void write_text(json_io::TextWriter& w, const ExternalAsset& v);
void write_text(json_io::TextWriter& w, const LibraryState& v);
nlohmann::json to_tree(LibraryAssetKind v);
nlohmann::json to_tree(const LibraryRef& v);
nlohmann::json to_tree(const PublishInfo& v);
nlohmann::json to_tree(const ExternalAsset& v);
nlohmann::json to_tree(const LibraryState& v);

}  // namespace quadrel_doc::library
