// JSON of the node kinds and of the small records only some kinds hold.
#include "quadrel_doc/node.hpp"

#include <iterator>
#include <type_traits>
#include <utility>

#include "quadrel_doc/json_io.hpp"

namespace quadrel_doc::node {

using json_io::Value;

namespace kinds {

// The kind's data as named members, for the variants with fields; both writers share it.
template <class Sink>
void members(Sink& s, const Page& k) {
  s.member("background", k.background);
}
template <class Sink>
void members(Sink& s, const Polygon& k) {
  s.member("count", k.count);
}
template <class Sink>
void members(Sink& s, const Star& k) {
  s.member("count", k.count);
  s.member("inner_ratio", k.inner_ratio);
}
template <class Sink>
void members(Sink& s, const Vector& k) {
  s.member("paths", k.paths);
  s.member("network", k.network);
}
template <class Sink>
void members(Sink& s, const Instance& k) {
  s.member("frame", k.frame);
  s.member("component", k.component);
  s.member("component_key", k.component_key);
}
template <class Sink>
void members(Sink& s, const Stamp& k) {
  s.member("kind", k.kind);
}
template <class Sink>
void members(Sink& s, const Unknown& k) {
  s.member("type_name", k.type_name);
}

}  // namespace kinds

namespace {

constexpr std::string_view kBooleanOpNames[] = {"Union", "Subtract", "Intersect", "Exclude"};

// In the order of NodeKind::Tag.
constexpr std::string_view kKindNames[] = {
    "Page",     "Frame",  "Group",     "Section",       "Rectangle", "Ellipse",   "Line",
    "Polygon",  "Star",   "Vector",    "Text",          "BooleanOp", "Component", "ComponentSet",
    "Instance", "Sticky", "Connector", "ShapeWithText", "Stamp",     "Unknown",
};
static_assert(std::size(kKindNames) == std::variant_size_v<NodeKind::Data>);

constexpr json_io::Field<FrameProps> kFramePropsFields[] = {
    json_io::field<&FrameProps::clips_content>("clips_content", json_io::Optional),
    json_io::field<&FrameProps::auto_layout>("auto_layout", json_io::Optional),
    json_io::field<&FrameProps::grids>("grids", json_io::Optional),
};
constexpr json_io::Field<ArcData> kArcDataFields[] = {
    json_io::field<&ArcData::start>("start"),
    json_io::field<&ArcData::end>("end"),
    json_io::field<&ArcData::inner_radius>("inner_radius"),
};
constexpr json_io::Field<SlideProps> kSlidePropsFields[] = {
    json_io::field<&SlideProps::notes>("notes", json_io::Optional),
};

constexpr json_io::Field<kinds::Page> kPageFields[] = {
    json_io::field<&kinds::Page::background>("background"),
};
constexpr json_io::Field<kinds::Polygon> kPolygonFields[] = {
    json_io::field<&kinds::Polygon::count>("count"),
};
constexpr json_io::Field<kinds::Star> kStarFields[] = {
    json_io::field<&kinds::Star::count>("count"),
    json_io::field<&kinds::Star::inner_ratio>("inner_ratio"),
};
constexpr json_io::Field<kinds::Vector> kVectorFields[] = {
    json_io::field<&kinds::Vector::paths>("paths"),
    json_io::field<&kinds::Vector::network>("network", json_io::Optional),
};
constexpr json_io::Field<kinds::Instance> kInstanceFields[] = {
    json_io::field<&kinds::Instance::frame>("frame"),
    json_io::field<&kinds::Instance::component>("component", json_io::Optional),
    json_io::field<&kinds::Instance::component_key>("component_key", json_io::Optional),
};
constexpr json_io::Field<kinds::Stamp> kStampFields[] = {
    json_io::field<&kinds::Stamp::kind>("kind"),
};
constexpr json_io::Field<kinds::Unknown> kUnknownFields[] = {
    json_io::field<&kinds::Unknown::type_name>("type_name"),
};

template <class K>
concept HasFields = requires(const K& k, json_io::TextSink& s) {
  members(s, k);
};

// The one value a wrapped variant holds.
const FrameProps& wrapped(const kinds::Frame& k) {
  return k.props;
}
const ArcData& wrapped(const kinds::Ellipse& k) {
  return k.arc;
}
const TextProps& wrapped(const kinds::Text& k) {
  return k.props;
}
BooleanOp wrapped(const kinds::BooleanOp& k) {
  return k.op;
}
const FrameProps& wrapped(const kinds::Component& k) {
  return k.props;
}
const FrameProps& wrapped(const kinds::ComponentSet& k) {
  return k.props;
}
const board::StickyProps& wrapped(const kinds::Sticky& k) {
  return k.props;
}
const board::ConnectorProps& wrapped(const kinds::Connector& k) {
  return k.props;
}
const board::ShapeWithTextProps& wrapped(const kinds::ShapeWithText& k) {
  return k.props;
}

template <class K>
concept Wrapped = requires(const K& k) {
  wrapped(k);
};

FrameProps& wrapped(kinds::Frame& k) {
  return k.props;
}
ArcData& wrapped(kinds::Ellipse& k) {
  return k.arc;
}
TextProps& wrapped(kinds::Text& k) {
  return k.props;
}
BooleanOp& wrapped(kinds::BooleanOp& k) {
  return k.op;
}
FrameProps& wrapped(kinds::Component& k) {
  return k.props;
}
FrameProps& wrapped(kinds::ComponentSet& k) {
  return k.props;
}
board::StickyProps& wrapped(kinds::Sticky& k) {
  return k.props;
}
board::ConnectorProps& wrapped(kinds::Connector& k) {
  return k.props;
}
board::ShapeWithTextProps& wrapped(kinds::ShapeWithText& k) {
  return k.props;
}

template <class K, std::size_t N>
void read_fields(const json_io::Variant& var, const json_io::Field<K> (&fields)[N], K& out) {
  json_io::read_struct(json_io::expect_struct(var), "NodeKind", fields, out);
}

// Reads the data of the variant `var` names into the alternative K.
template <class K>
K read_kind(const json_io::Variant& var) {
  K k{};
  if constexpr (std::is_same_v<K, kinds::Page>)
    read_fields(var, kPageFields, k);
  else if constexpr (std::is_same_v<K, kinds::Polygon>)
    read_fields(var, kPolygonFields, k);
  else if constexpr (std::is_same_v<K, kinds::Star>)
    read_fields(var, kStarFields, k);
  else if constexpr (std::is_same_v<K, kinds::Vector>)
    read_fields(var, kVectorFields, k);
  else if constexpr (std::is_same_v<K, kinds::Instance>)
    read_fields(var, kInstanceFields, k);
  else if constexpr (std::is_same_v<K, kinds::Stamp>)
    read_fields(var, kStampFields, k);
  else if constexpr (std::is_same_v<K, kinds::Unknown>)
    read_fields(var, kUnknownFields, k);
  else if constexpr (Wrapped<K>)
    read_into(json_io::expect_newtype(var), wrapped(k));
  else
    json_io::expect_unit(var);
  return k;
}

template <std::size_t... I>
NodeKind::Data read_kind_data(const json_io::Variant& var, std::index_sequence<I...>) {
  using Reader = NodeKind::Data (*)(const json_io::Variant&);
  static constexpr Reader kReaders[] = {[](const json_io::Variant& v) -> NodeKind::Data {
    using Stored = std::variant_alternative_t<I, NodeKind::Data>;
    return NodeKind::Data(std::in_place_index<I>,
                          read_kind<typename KindOfStorage<Stored>::type>(v));
  }...};
  return kReaders[var.index](var);
}

std::string_view kind_name(const NodeKind& k) {
  return kKindNames[k.data.index()];
}

}  // namespace

// The members both writers put out, in declaration order.
template <class Sink>
void members(Sink& s, const FrameProps& v) {
  if (v.clips_content) s.member("clips_content", v.clips_content);
  if (v.auto_layout) s.member("auto_layout", *v.auto_layout);
  if (!v.grids.empty()) s.member("grids", v.grids);
}

template <class Sink>
void members(Sink& s, const ArcData& v) {
  s.member("start", v.start);
  s.member("end", v.end);
  s.member("inner_radius", v.inner_radius);
}

template <class Sink>
void members(Sink& s, const SlideProps& v) {
  s.member("notes", v.notes);
}

// ---- readers --------------------------------------------------------------------------------

void read_into(const Value& v, FrameProps& out) {
  json_io::read_struct(v, "FrameProps", kFramePropsFields, out);
}

void read_into(const Value& v, ArcData& out) {
  json_io::read_struct(v, "ArcData", kArcDataFields, out);
}

void read_into(const Value& v, BooleanOp& out) {
  out = json_io::read_enum<BooleanOp>(v, kBooleanOpNames);
}

void read_into(const Value& v, SlideProps& out) {
  json_io::read_struct(v, "SlideProps", kSlidePropsFields, out);
}

void read_into(const Value& v, NodeKind& out) {
  const json_io::Variant var = json_io::read_variant(v, kKindNames);
  out.data = read_kind_data(var, std::make_index_sequence<std::variant_size_v<NodeKind::Data>>{});
}

// ---- text writer ----------------------------------------------------------------------------

void write_text(json_io::TextWriter& w, const FrameProps& v) {
  json_io::write_record(w, v);
}

void write_text(json_io::TextWriter& w, const ArcData& v) {
  json_io::write_record(w, v);
}

void write_text(json_io::TextWriter& w, BooleanOp v) {
  w.string(kBooleanOpNames[static_cast<int>(v)]);
}

void write_text(json_io::TextWriter& w, const SlideProps& v) {
  json_io::write_record(w, v);
}

void write_text(json_io::TextWriter& w, const NodeKind& v) {
  const std::string_view name = kind_name(v);
  std::visit(
      [&](const auto& stored) {
        const auto& k = kind_data(stored);
        using K = std::decay_t<decltype(k)>;
        if constexpr (HasFields<K>) {
          json_io::write_variant(w, name, [&] { json_io::write_record(w, k); });
        } else if constexpr (Wrapped<K>) {
          json_io::write_variant(w, name, [&] { write_text(w, wrapped(k)); });
        } else {
          w.string(name);
        }
      },
      v.data);
}

// ---- value-tree writer ----------------------------------------------------------------------

Value to_tree(const FrameProps& v) {
  return json_io::record_tree(v);
}

Value to_tree(const ArcData& v) {
  return json_io::record_tree(v);
}

Value to_tree(BooleanOp v) {
  return Value(kBooleanOpNames[static_cast<int>(v)]);
}

Value to_tree(const SlideProps& v) {
  return json_io::record_tree(v);
}

Value to_tree(const NodeKind& v) {
  const std::string_view name = kind_name(v);
  return std::visit(
      [&](const auto& stored) -> Value {
        const auto& k = kind_data(stored);
        using K = std::decay_t<decltype(k)>;
        using json_io::to_tree;
        if constexpr (HasFields<K>) {
          return json_io::tree_variant(name, json_io::record_tree(k));
        } else if constexpr (Wrapped<K>) {
          return json_io::tree_variant(name, to_tree(wrapped(k)));
        } else {
          return Value(name);
        }
      },
      v.data);
}

}  // namespace quadrel_doc::node
