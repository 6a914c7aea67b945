// Developer-handoff information of a node: its handoff status, links and annotations for
// developers, and a fingerprint and snapshot kept as text. The node record holds one `DevInfo`
// under "dev" and leaves the key out when `DevInfo::is_empty` holds; nothing derives anything
// from the values.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

namespace quadrel_doc::json_io {
class TextWriter;
}

namespace quadrel_doc::dev {

enum class DevStatus { ReadyForDev, Completed, Changed };

struct DevLink {
  std::string label;
  std::string url;
  friend bool operator==(const DevLink&, const DevLink&) = default;
};

struct Annotation {
  std::string text;
  std::vector<std::string> properties;
  std::optional<std::string> category;
  friend bool operator==(const Annotation&, const Annotation&) = default;
};

struct DevInfo {
  std::optional<DevStatus> status;
  std::optional<std::string> status_updated;
  std::vector<DevLink> links;
  std::vector<Annotation> annotations;
  std::optional<std::string> fingerprint;
  std::optional<std::uint32_t> snapshot_version;
  std::optional<std::string> snapshot;

  // True when every field is none or empty; an empty fingerprint text or a snapshot version of 0
  // is a value and makes the record non-empty.
  bool is_empty() const;

  friend bool operator==(const DevInfo&, const DevInfo&) = default;
};

// JSON (conventions in json_io.hpp). "status" and "status_updated" are written as null when
// absent; "fingerprint", "snapshot_version" and "snapshot" only when present.
void read_into(const nlohmann::json& v, DevStatus& out);
void read_into(const nlohmann::json& v, DevLink& out);
void read_into(const nlohmann::json& v, Annotation& out);
void read_into(const nlohmann::json& v, DevInfo& out);
void write_text(json_io::TextWriter& w, DevStatus v);
void write_text(json_io::TextWriter& w, const DevLink& v);
void write_text(json_io::TextWriter& w, const Annotation& v);
void write_text(json_io::TextWriter& w, const DevInfo& v);
nlohmann::json to_tree(DevStatus v);
nlohmann::json to_tree(const DevLink& v);
nlohmann::json to_tree(const Annotation& v);
nlohmann::json to_tree(const DevInfo& v);

}  // namespace quadrel_doc::dev
