#include "quadrel_doc/settings.hpp"

#include "quadrel_doc/json_io.hpp"

namespace quadrel_doc::settings {

using json_io::Value;

namespace {

constexpr std::string_view kGuideAxisNames[] = {"X", "Y"};
constexpr std::string_view kFormatNames[] = {"Png", "Jpg", "Svg", "Pdf", "Mp4", "Gif"};
constexpr std::string_view kConstraintNames[] = {"Scale", "Width", "Height"};

constexpr json_io::Field<Guide> kGuideFields[] = {
    json_io::field<&Guide::axis>("axis"),
    json_io::field<&Guide::offset>("offset"),
    json_io::field<&Guide::frame>("frame", json_io::Optional),
};
constexpr json_io::Field<ExportPreset> kPresetFields[] = {
    json_io::field<&ExportPreset::format>("format"),
    json_io::field<&ExportPreset::constraint>("constraint"),
    json_io::field<&ExportPreset::suffix>("suffix"),
    json_io::field<&ExportPreset::loops>("loops", json_io::Optional),
    json_io::field<&ExportPreset::fps>("fps", json_io::Optional),
    json_io::field<&ExportPreset::sound>("sound", json_io::Optional),
};
constexpr json_io::Field<PrototypeDevice> kDeviceFields[] = {
    json_io::field<&PrototypeDevice::preset>("preset", json_io::Optional),
    json_io::field<&PrototypeDevice::size>("size", json_io::Optional),
    json_io::field<&PrototypeDevice::background>("background", json_io::Optional),
};

// Reads a record whose array form needs its first `array_min` fields, although the object form
// may lack some of them (an optional value is absent when its key is missing, but a position in
// the array form cannot be skipped).
template <class T, std::size_t N>
void read_record(const Value& v, std::string_view name, const json_io::Field<T> (&fields)[N],
                 std::size_t array_min, T& out) {
  if (!v.is_array()) {
    json_io::read_struct(v, name, fields, out);
    return;
  }
  json_io::Field<T> positional[N];
  for (std::size_t i = 0; i < N; ++i) {
    positional[i] = fields[i];
    positional[i].presence = i < array_min ? json_io::Required : json_io::Optional;
  }
  json_io::read_struct(v, name, positional, out);
}

// Both writers visit a record's members through one function, so their keys and order agree.
struct TextSink {
  json_io::TextWriter& w;
  template <class T>
  void member(std::string_view key, const T& value) {
    json_io::write_member(w, key, value);
  }
};
struct TreeSink {
  Value& o;
  template <class T>
  void member(std::string_view key, const T& value) {
    using json_io::to_tree;
    o[std::string(key)] = to_tree(value);
  }
};

template <class Sink>
void members(Sink& s, const Guide& v) {
  s.member("axis", v.axis);
  s.member("offset", v.offset);
  s.member("frame", v.frame);
}

template <class Sink>
void members(Sink& s, const ExportPreset& v) {
  s.member("format", v.format);
  s.member("constraint", v.constraint);
  s.member("suffix", v.suffix);
  s.member("loops", v.loops);
  s.member("fps", v.fps);
  s.member("sound", v.sound);
}

template <class Sink>
void members(Sink& s, const PrototypeDevice& v) {
  s.member("preset", v.preset);
  s.member("size", v.size);
  s.member("background", v.background);
}

template <class T>
void write_object(json_io::TextWriter& w, const T& v) {
  w.begin_object();
  TextSink s{w};
  members(s, v);
  w.end_object();
}

template <class T>
Value tree_object(const T& v) {
  Value o = Value::object();
  TreeSink s{o};
  members(s, v);
  return o;
}

}  // namespace

void read_into(const Value& v, GuideAxis& out) {
  out = static_cast<GuideAxis>(json_io::read_unit_enum(v, kGuideAxisNames));
}

void read_into(const Value& v, Guide& out) {
  out = Guide{};
  read_record(v, "Guide", kGuideFields, 3, out);
}

void read_into(const Value& v, ExportFileFormat& out) {
  out = static_cast<ExportFileFormat>(json_io::read_unit_enum(v, kFormatNames));
}

void read_into(const Value& v, ExportConstraint& out) {
  const json_io::Variant var = json_io::read_variant(v, kConstraintNames);
  out.kind = static_cast<ExportConstraint::Kind>(var.index);
  out.value = json_io::read_f32(json_io::expect_newtype(var));
}

void read_into(const Value& v, ExportPreset& out) {
  out = ExportPreset{};
  json_io::read_struct(v, "ExportPreset", kPresetFields, out);
}

void read_into(const Value& v, PrototypeDevice& out) {
  out = PrototypeDevice{};
  read_record(v, "PrototypeDevice", kDeviceFields, 3, out);
}

void write_text(json_io::TextWriter& w, GuideAxis v) {
  w.string(kGuideAxisNames[static_cast<int>(v)]);
}
void write_text(json_io::TextWriter& w, const Guide& v) {
  write_object(w, v);
}
void write_text(json_io::TextWriter& w, ExportFileFormat v) {
  w.string(kFormatNames[static_cast<int>(v)]);
}
void write_text(json_io::TextWriter& w, const ExportConstraint& v) {
  json_io::write_variant(w, kConstraintNames[static_cast<int>(v.kind)], [&] { w.f32(v.value); });
}
void write_text(json_io::TextWriter& w, const ExportPreset& v) {
  write_object(w, v);
}
void write_text(json_io::TextWriter& w, const PrototypeDevice& v) {
  write_object(w, v);
}

Value to_tree(GuideAxis v) {
  return Value(kGuideAxisNames[static_cast<int>(v)]);
}
Value to_tree(const Guide& v) {
  return tree_object(v);
}
Value to_tree(ExportFileFormat v) {
  return Value(kFormatNames[static_cast<int>(v)]);
}
Value to_tree(const ExportConstraint& v) {
  return json_io::tree_variant(kConstraintNames[static_cast<int>(v.kind)],
                               json_io::tree_f32(v.value));
}
Value to_tree(const ExportPreset& v) {
  return tree_object(v);
}
Value to_tree(const PrototypeDevice& v) {
  return tree_object(v);
}

}  // namespace quadrel_doc::settings
