#include "quadrel_doc/node_component.hpp"

#include <algorithm>

#include "quadrel_doc/json_io.hpp"

namespace quadrel_doc::node {

using json_io::Value;

// ---- JsonValue ------------------------------------------------------------------------------

JsonValue::JsonValue() : v_(std::make_unique<Value>()) {}
JsonValue::JsonValue(const Value& v) : v_(std::make_unique<Value>(v)) {}
JsonValue::JsonValue(const JsonValue& o) : v_(std::make_unique<Value>(*o.v_)) {}
// The moved-from value keeps a fresh null, so `get` stays valid on it.
JsonValue::JsonValue(JsonValue&& o) noexcept : v_(std::make_unique<Value>()) {
  v_.swap(o.v_);
}
JsonValue& JsonValue::operator=(const JsonValue& o) {
  if (this != &o) *v_ = *o.v_;
  return *this;
}
JsonValue& JsonValue::operator=(JsonValue&& o) noexcept {
  v_.swap(o.v_);
  return *this;
}
JsonValue::~JsonValue() = default;

namespace {

// An integer as sign and magnitude, whichever way the parser stored it.
std::pair<bool, std::uint64_t> integer_of(const Value& v) {
  if (v.is_number_unsigned()) return {false, v.get<std::uint64_t>()};
  const std::int64_t i = v.get<std::int64_t>();
  return {i < 0, static_cast<std::uint64_t>(i)};
}

}  // namespace

// Walks both values with an explicit stack: their depth comes from files.
bool operator==(const JsonValue& l, const JsonValue& r) {
  std::vector<std::pair<const Value*, const Value*>> pending{{l.v_.get(), r.v_.get()}};
  while (!pending.empty()) {
    const auto [a, b] = pending.back();
    pending.pop_back();
    if (a->is_number() && b->is_number()) {
      if (a->is_number_float() != b->is_number_float()) return false;  // 1 is not 1.0
      if (a->is_number_float()) {
        if (!(a->get<double>() == b->get<double>())) return false;
      } else if (integer_of(*a) != integer_of(*b)) {
        return false;
      }
      continue;
    }
    if (a->type() != b->type()) return false;
    if (a->is_array()) {
      if (a->size() != b->size()) return false;
      for (std::size_t i = 0; i < a->size(); ++i) pending.emplace_back(&(*a)[i], &(*b)[i]);
    } else if (a->is_object()) {
      if (a->size() != b->size()) return false;
      for (auto ia = a->begin(), ib = b->begin(); ia != a->end(); ++ia, ++ib) {
        if (ia.key() != ib.key()) return false;
        pending.emplace_back(&ia.value(), &ib.value());
      }
    } else if (*a != *b) {
      return false;
    }
  }
  return true;
}

bool ComponentLink::is_empty() const {
  return *this == ComponentLink{};
}

// ---- JSON -----------------------------------------------------------------------------------

namespace {

constexpr std::string_view kOverrideNames[] = {
    "Name",      "Visible", "Locked",        "Opacity",    "Blend",       "Size",
    "Transform", "Fills",   "Stroke",        "Effects",    "CornerRadii", "Characters",
    "TextStyle", "Layout",  "MainComponent", "SlotContent"};
constexpr std::string_view kPropKindNames[] = {"Boolean", "Text", "Variant", "InstanceSwap",
                                               "Slot"};
constexpr std::string_view kPropValueNames[] = {"Bool", "Text", "Variant", "Instance", "Slot"};

std::string_view name_of(OverrideField f) {
  return kOverrideNames[static_cast<std::size_t>(f)];
}

constexpr json_io::Field<PropKind::Variant> kVariantKindFields[] = {
    json_io::field<&PropKind::Variant::options>("options"),
};
constexpr json_io::Field<PropKind::InstanceSwap> kInstanceSwapFields[] = {
    json_io::field<&PropKind::InstanceSwap::preferred>("preferred"),
};
constexpr json_io::Field<ComponentPropDef> kPropDefFields[] = {
    json_io::field<&ComponentPropDef::name>("name"),
    json_io::field<&ComponentPropDef::kind>("kind"),
    json_io::field<&ComponentPropDef::default_value>("default"),
};

void read_overrides(const Value& v, std::set<OverrideField>& out) {
  if (!v.is_array()) json_io::invalid_type_of(v, "a sequence");
  out.clear();
  for (const Value& e : v) {
    OverrideField f{};
    read_into(e, f);
    out.insert(f);  // a repeated name collapses into one
  }
}

void read_bindings(const Value& v, std::map<OverrideField, std::string>& out) {
  if (!v.is_object()) json_io::invalid_type_of(v, "a map");
  out.clear();
  for (auto it = v.begin(); it != v.end(); ++it) {
    const auto f = static_cast<OverrideField>(json_io::variant_index(it.key(), kOverrideNames));
    out[f] = json_io::read_string(it.value());
  }
}

constexpr json_io::Field<ComponentLink> kLinkFields[] = {
    json_io::field<&ComponentLink::source>("source", json_io::Optional),
    {"overrides", json_io::Optional,
     [](const Value& v, ComponentLink& o) { read_overrides(v, o.overrides); }},
    json_io::field<&ComponentLink::props>("props", json_io::Optional),
    json_io::field<&ComponentLink::values>("values", json_io::Optional),
    json_io::field<&ComponentLink::slot_configs>("slot_configs", json_io::Optional),
    json_io::field<&ComponentLink::is_slot>("is_slot", json_io::Optional),
    json_io::field<&ComponentLink::is_slot_content>("is_slot_content", json_io::Optional),
    json_io::field<&ComponentLink::slot_content_id>("slot_content_id", json_io::Optional),
    json_io::field<&ComponentLink::slot_content_ids>("slot_content_ids", json_io::Optional),
    {"bindings", json_io::Optional,
     [](const Value& v, ComponentLink& o) { read_bindings(v, o.bindings); }},
    json_io::field<&ComponentLink::description>("description", json_io::Optional),
    json_io::field<&ComponentLink::expose_nested_instances>("expose_nested_instances",
                                                            json_io::Optional),
    json_io::field<&ComponentLink::variant_props>("variant_props", json_io::Optional),
    json_io::field<&ComponentLink::override_level>("override_level", json_io::Optional),
    json_io::field<&ComponentLink::detached_symbol_id>("detached_symbol_id", json_io::Optional),
    json_io::field<&ComponentLink::grid_align_overrides>("grid_align_overrides", json_io::Optional),
    json_io::field<&ComponentLink::layout_cleared>("layout_cleared", json_io::Optional),
};

// The six named members of a slot setting; every other key belongs to `extra`.
constexpr json_io::Field<SlotPropConfig> kSlotFields[] = {
    json_io::field<&SlotPropConfig::stretch_child_on_insert>("stretch_child_on_insert"),
    json_io::field<&SlotPropConfig::display_by_default>("display_by_default"),
    json_io::field<&SlotPropConfig::min_children>("min_children"),
    json_io::field<&SlotPropConfig::max_children>("max_children"),
    json_io::field<&SlotPropConfig::allow_preferred_values_only>("allow_preferred_values_only"),
    json_io::field<&SlotPropConfig::preferred>("preferred"),
};

bool is_slot_field(std::string_view key) {
  return std::any_of(std::begin(kSlotFields), std::end(kSlotFields),
                     [&](const auto& f) { return f.key == key; });
}

}  // namespace

// Members of sets and maps keyed by OverrideField, found by the generic writers through the
// element type's namespace; written in declaration order, which is the containers' order.
static void write_text(json_io::TextWriter& w, const std::set<OverrideField>& set) {
  w.begin_array();
  for (OverrideField f : set) w.string(name_of(f));
  w.end_array();
}
static Value to_tree(const std::set<OverrideField>& set) {
  Value a = Value::array();
  for (OverrideField f : set) a.push_back(name_of(f));
  return a;
}
static void write_text(json_io::TextWriter& w, const std::map<OverrideField, std::string>& map) {
  w.begin_object();
  for (const auto& [f, s] : map) {
    w.key(name_of(f));
    w.string(s);
  }
  w.end_object();
}
static Value to_tree(const std::map<OverrideField, std::string>& map) {
  Value o = Value::object();
  for (const auto& [f, s] : map) o[std::string(name_of(f))] = json_io::tree_string(s);
  return o;
}

// Each record's members, in the order both writers give them.
template <class Sink>
void members(Sink& s, const ComponentPropDef& v) {
  s.member("name", v.name);
  s.member("kind", v.kind);
  s.member("default", v.default_value);
}

template <class Sink>
void members(Sink& s, const SlotPropConfig& v) {
  if (v.stretch_child_on_insert) s.member("stretch_child_on_insert", *v.stretch_child_on_insert);
  if (v.display_by_default) s.member("display_by_default", *v.display_by_default);
  if (v.min_children) s.member("min_children", *v.min_children);
  if (v.max_children) s.member("max_children", *v.max_children);
  if (v.allow_preferred_values_only) {
    s.member("allow_preferred_values_only", *v.allow_preferred_values_only);
  }
  if (!v.preferred.empty()) s.member("preferred", v.preferred);
  for (const auto& [key, value] : v.extra) {
    // A named key here would repeat a member, and on reading would take the place of the field.
    if (!is_slot_field(key)) s.member(key, value);
  }
}

template <class Sink>
void members(Sink& s, const ComponentLink& v) {
  if (v.source) s.member("source", *v.source);
  if (!v.overrides.empty()) s.member("overrides", v.overrides);
  if (!v.props.empty()) s.member("props", v.props);
  if (!v.values.empty()) s.member("values", v.values);
  if (!v.slot_configs.empty()) s.member("slot_configs", v.slot_configs);
  if (v.is_slot) s.member("is_slot", true);
  if (v.is_slot_content) s.member("is_slot_content", true);
  if (v.slot_content_id) s.member("slot_content_id", *v.slot_content_id);
  if (!v.slot_content_ids.empty()) s.member("slot_content_ids", v.slot_content_ids);
  if (!v.bindings.empty()) s.member("bindings", v.bindings);
  if (!v.description.empty()) s.member("description", v.description);
  if (v.expose_nested_instances) s.member("expose_nested_instances", true);
  if (!v.variant_props.empty()) s.member("variant_props", v.variant_props);
  if (v.override_level) s.member("override_level", *v.override_level);
  if (v.detached_symbol_id) s.member("detached_symbol_id", *v.detached_symbol_id);
  if (v.grid_align_overrides[0] || v.grid_align_overrides[1]) {
    s.member("grid_align_overrides", v.grid_align_overrides);
  }
  if (v.layout_cleared) s.member("layout_cleared", true);
}

void read_into(const Value& v, OverrideField& out) {
  out = json_io::read_enum<OverrideField>(v, kOverrideNames);
}

void read_into(const Value& v, PropKind& out) {
  const json_io::Variant var = json_io::read_variant(v, kPropKindNames);
  switch (var.index) {
    case 0:
      json_io::expect_unit(var);
      out.data = PropKind::Boolean{};
      break;
    case 1:
      json_io::expect_unit(var);
      out.data = PropKind::Text{};
      break;
    case 2: {
      PropKind::Variant k;
      json_io::read_struct(json_io::expect_struct(var), "PropKind::Variant", kVariantKindFields, k);
      out.data = std::move(k);
      break;
    }
    case 3: {
      PropKind::InstanceSwap k;
      json_io::read_struct(json_io::expect_struct(var), "PropKind::InstanceSwap",
                           kInstanceSwapFields, k);
      out.data = std::move(k);
      break;
    }
    default:
      json_io::expect_unit(var);
      out.data = PropKind::Slot{};
      break;
  }
}

void read_into(const Value& v, PropValue& out) {
  const json_io::Variant var = json_io::read_variant(v, kPropValueNames);
  const Value& d = json_io::expect_newtype(var);
  switch (var.index) {
    case 0:
      out.data = PropValue::Bool{json_io::read_bool(d)};
      break;
    case 1:
      out.data = PropValue::Text{json_io::read_string(d)};
      break;
    case 2:
      out.data = PropValue::Variant{json_io::read_string(d)};
      break;
    case 3: {
      PropValue::Instance i;
      read_into(d, i.value);
      out.data = i;
      break;
    }
    default: {
      PropValue::Slot s;
      json_io::read_into(d, s.value);
      out.data = std::move(s);
      break;
    }
  }
}

void read_into(const Value& v, ComponentPropDef& out) {
  json_io::read_struct(v, "ComponentPropDef", kPropDefFields, out);
}

void read_into(const Value& v, JsonValue& out) {
  out = JsonValue(v);
}

void read_into(const Value& v, SlotPropConfig& out) {
  if (!v.is_object()) json_io::invalid_type_of(v, "struct SlotPropConfig");
  out = SlotPropConfig{};
  for (auto it = v.begin(); it != v.end(); ++it) {
    const std::string& key = it.key();
    const auto* f = std::find_if(std::begin(kSlotFields), std::end(kSlotFields),
                                 [&](const auto& field) { return field.key == key; });
    if (f != std::end(kSlotFields)) {
      f->read(it.value(), out);
    } else {
      out.extra[key] = JsonValue(it.value());
    }
  }
}

void read_into(const Value& v, ComponentLink& out) {
  json_io::read_struct(v, "ComponentLink", kLinkFields, out);
}

void write_text(json_io::TextWriter& w, OverrideField v) {
  w.string(name_of(v));
}

void write_text(json_io::TextWriter& w, const PropKind& v) {
  const std::string_view name = kPropKindNames[v.data.index()];
  if (const auto* k = std::get_if<PropKind::Variant>(&v.data)) {
    json_io::write_variant(w, name, [&] {
      w.begin_object();
      json_io::write_member(w, "options", k->options);
      w.end_object();
    });
  } else if (const auto* s = std::get_if<PropKind::InstanceSwap>(&v.data)) {
    json_io::write_variant(w, name, [&] {
      w.begin_object();
      json_io::write_member(w, "preferred", s->preferred);
      w.end_object();
    });
  } else {
    w.string(name);
  }
}

void write_text(json_io::TextWriter& w, const PropValue& v) {
  json_io::write_variant(w, kPropValueNames[v.data.index()], [&] {
    std::visit(
        [&](const auto& d) {
          using json_io::write_text;
          write_text(w, d.value);
        },
        v.data);
  });
}

void write_text(json_io::TextWriter& w, const ComponentPropDef& v) {
  json_io::write_record(w, v);
}

void write_text(json_io::TextWriter& w, const JsonValue& v) {
  // Text that is not valid UTF-8 can only come from code; it is written with U+FFFD.
  w.raw(v.get().dump(-1, ' ', false, Value::error_handler_t::replace));
}

void write_text(json_io::TextWriter& w, const SlotPropConfig& v) {
  json_io::write_record(w, v);
}
void write_text(json_io::TextWriter& w, const ComponentLink& v) {
  json_io::write_record(w, v);
}

Value to_tree(OverrideField v) {
  return Value(name_of(v));
}

Value to_tree(const PropKind& v) {
  const std::string_view name = kPropKindNames[v.data.index()];
  if (const auto* k = std::get_if<PropKind::Variant>(&v.data)) {
    return json_io::tree_variant(name, Value::object({{"options", json_io::to_tree(k->options)}}));
  }
  if (const auto* s = std::get_if<PropKind::InstanceSwap>(&v.data)) {
    return json_io::tree_variant(name,
                                 Value::object({{"preferred", json_io::to_tree(s->preferred)}}));
  }
  return Value(name);
}

Value to_tree(const PropValue& v) {
  return json_io::tree_variant(kPropValueNames[v.data.index()], std::visit(
                                                                    [](const auto& d) {
                                                                      using json_io::to_tree;
                                                                      return to_tree(d.value);
                                                                    },
                                                                    v.data));
}

Value to_tree(const ComponentPropDef& v) {
  return json_io::record_tree(v);
}
Value to_tree(const JsonValue& v) {
  return v.get();
}
Value to_tree(const SlotPropConfig& v) {
  return json_io::record_tree(v);
}
Value to_tree(const ComponentLink& v) {
  return json_io::record_tree(v);
}

}  // namespace quadrel_doc::node
