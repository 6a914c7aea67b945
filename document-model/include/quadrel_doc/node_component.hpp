// Component and instance data of a node (ComponentLink): on a main component its property
// definitions, slot settings and description; on an instance the component it follows, its
// overrides, property values, slot contents and bindings. The document model only stores, copies,
// compares, reads and writes these; the features that resolve instances give them meaning.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <variant>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "quadrel_doc/node_id.hpp"

namespace quadrel_doc::json_io {
class TextWriter;
}

namespace quadrel_doc::node {

// A node property that an instance can override or bind. Ordered by declaration.
enum class OverrideField {
  Name,
  Visible,
  Locked,
  Opacity,
  Blend,
  Size,
  Transform,
  Fills,
  Stroke,
  Effects,
  CornerRadii,
  Characters,
  TextStyle,
  Layout,
  MainComponent,
  SlotContent,
};

// What kind of value a component property takes.
struct PropKind {
  struct Boolean {
    friend bool operator==(const Boolean&, const Boolean&) = default;
  };
  struct Text {
    friend bool operator==(const Text&, const Text&) = default;
  };
  struct Variant {
    std::vector<std::string> options;
    friend bool operator==(const Variant&, const Variant&) = default;
  };
  struct InstanceSwap {
    std::vector<NodeId> preferred;
    friend bool operator==(const InstanceSwap&, const InstanceSwap&) = default;
  };
  struct Slot {
    friend bool operator==(const Slot&, const Slot&) = default;
  };

  std::variant<Boolean, Text, Variant, InstanceSwap, Slot> data;
  friend bool operator==(const PropKind&, const PropKind&) = default;
};

// A component property value.
struct PropValue {
  // No member initialiser: it would keep the variant from being default-constructible inside
  // the enclosing class; value-initialisation gives false.
  struct Bool {
    bool value;
    friend bool operator==(const Bool&, const Bool&) = default;
  };
  struct Text {
    std::string value;
    friend bool operator==(const Text&, const Text&) = default;
  };
  // The chosen option of a variant property.
  struct Variant {
    std::string value;
    friend bool operator==(const Variant&, const Variant&) = default;
  };
  struct Instance {
    NodeId value;
    friend bool operator==(const Instance&, const Instance&) = default;
  };
  struct Slot {
    std::vector<NodeId> value;
    friend bool operator==(const Slot&, const Slot&) = default;
  };

  std::variant<Bool, Text, Variant, Instance, Slot> data;
  friend bool operator==(const PropValue&, const PropValue&) = default;
};

// `default_value` is the property's "default" (a C++ keyword).
struct ComponentPropDef {
  std::string name;
  PropKind kind;
  PropValue default_value;
  friend bool operator==(const ComponentPropDef&, const ComponentPropDef&) = default;
};

// Any JSON value, held as read and written back unchanged. Copies are deep. Equality is
// structural, with integers and fractions as different kinds (1 differs from 1.0).
class JsonValue {
 public:
  JsonValue();                         // null
  JsonValue(const nlohmann::json& v);  // NOLINT: implicit, a JSON value is one
  JsonValue(const JsonValue& o);
  JsonValue(JsonValue&& o) noexcept;
  JsonValue& operator=(const JsonValue& o);
  JsonValue& operator=(JsonValue&& o) noexcept;
  ~JsonValue();

  const nlohmann::json& get() const { return *v_; }
  friend bool operator==(const JsonValue& l, const JsonValue& r);

 private:
  std::unique_ptr<nlohmann::json> v_;  // never null
};

// Settings of one slot property. `extra` keeps every other key of the JSON object with its value.
struct SlotPropConfig {
  std::optional<bool> stretch_child_on_insert;
  std::optional<bool> display_by_default;
  std::optional<std::uint32_t> min_children;
  std::optional<std::uint32_t> max_children;
  std::optional<bool> allow_preferred_values_only;
  std::vector<NodeId> preferred;
  std::map<std::string, JsonValue> extra;
  friend bool operator==(const SlotPropConfig&, const SlotPropConfig&) = default;
};

// All component and instance data of a node; a default-constructed link is the empty link.
struct ComponentLink {
  std::optional<NodeId> source;
  std::set<OverrideField> overrides;
  std::vector<ComponentPropDef> props;
  std::map<std::string, PropValue> values;
  std::map<std::string, SlotPropConfig> slot_configs;
  bool is_slot = false;
  bool is_slot_content = false;
  std::optional<std::string> slot_content_id;
  std::map<std::string, std::string> slot_content_ids;
  std::map<OverrideField, std::string> bindings;
  std::string description;
  bool expose_nested_instances = false;
  std::map<std::string, std::string> variant_props;
  std::optional<std::int32_t> override_level;
  std::optional<std::string> detached_symbol_id;
  std::array<bool, 2> grid_align_overrides = {false, false};
  bool layout_cleared = false;

  // Every field at its default: the link writes as "{}" and the node writer leaves it out.
  bool is_empty() const;
  friend bool operator==(const ComponentLink&, const ComponentLink&) = default;
};

// JSON (conventions in json_io.hpp).
void read_into(const nlohmann::json& v, OverrideField& out);
void read_into(const nlohmann::json& v, PropKind& out);
void read_into(const nlohmann::json& v, PropValue& out);
void read_into(const nlohmann::json& v, ComponentPropDef& out);
void read_into(const nlohmann::json& v, JsonValue& out);
void read_into(const nlohmann::json& v, SlotPropConfig& out);
void read_into(const nlohmann::json& v, ComponentLink& out);
void write_text(json_io::TextWriter& w, OverrideField v);
void write_text(json_io::TextWriter& w, const PropKind& v);
void write_text(json_io::TextWriter& w, const PropValue& v);
void write_text(json_io::TextWriter& w, const ComponentPropDef& v);
void write_text(json_io::TextWriter& w, const JsonValue& v);
void write_text(json_io::TextWriter& w, const SlotPropConfig& v);
void write_text(json_io::TextWriter& w, const ComponentLink& v);
nlohmann::json to_tree(OverrideField v);
nlohmann::json to_tree(const PropKind& v);
nlohmann::json to_tree(const PropValue& v);
nlohmann::json to_tree(const ComponentPropDef& v);
nlohmann::json to_tree(const JsonValue& v);
nlohmann::json to_tree(const SlotPropConfig& v);
nlohmann::json to_tree(const ComponentLink& v);

}  // namespace quadrel_doc::node
