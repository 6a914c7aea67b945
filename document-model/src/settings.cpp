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

}  // namespace

// Each record's members, in the order both writers give them.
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

void read_into(const Value& v, GuideAxis& out) {
  out = json_io::read_enum<GuideAxis>(v, kGuideAxisNames);
}

void read_into(const Value& v, Guide& out) {
  json_io::read_struct(v, "Guide", kGuideFields, 3, out);
}

void read_into(const Value& v, ExportFileFormat& out) {
  out = json_io::read_enum<ExportFileFormat>(v, kFormatNames);
}

void read_into(const Value& v, ExportConstraint& out) {
  const json_io::Variant var = json_io::read_variant(v, kConstraintNames);
  out.kind = static_cast<ExportConstraint::Kind>(var.index);
  out.value = json_io::read_f32(json_io::expect_newtype(var));
}

void read_into(const Value& v, ExportPreset& out) {
  json_io::read_struct(v, "ExportPreset", kPresetFields, out);
}

void read_into(const Value& v, PrototypeDevice& out) {
  json_io::read_struct(v, "PrototypeDevice", kDeviceFields, 3, out);
}

void write_text(json_io::TextWriter& w, GuideAxis v) {
  w.string(kGuideAxisNames[static_cast<int>(v)]);
}
void write_text(json_io::TextWriter& w, const Guide& v) {
  json_io::write_record(w, v);
}
void write_text(json_io::TextWriter& w, ExportFileFormat v) {
  w.string(kFormatNames[static_cast<int>(v)]);
}
void write_text(json_io::TextWriter& w, const ExportConstraint& v) {
  json_io::write_variant(w, kConstraintNames[static_cast<int>(v.kind)], [&] { w.f32(v.value); });
}
void write_text(json_io::TextWriter& w, const ExportPreset& v) {
  json_io::write_record(w, v);
}
void write_text(json_io::TextWriter& w, const PrototypeDevice& v) {
  json_io::write_record(w, v);
}

Value to_tree(GuideAxis v) {
  return Value(kGuideAxisNames[static_cast<int>(v)]);
}
Value to_tree(const Guide& v) {
  return json_io::record_tree(v);
}
Value to_tree(ExportFileFormat v) {
  return Value(kFormatNames[static_cast<int>(v)]);
}
Value to_tree(const ExportConstraint& v) {
  return json_io::tree_variant(kConstraintNames[static_cast<int>(v.kind)],
                               json_io::tree_f32(v.value));
}
Value to_tree(const ExportPreset& v) {
  return json_io::record_tree(v);
}
Value to_tree(const PrototypeDevice& v) {
  return json_io::record_tree(v);
}

}  // namespace quadrel_doc::settings
