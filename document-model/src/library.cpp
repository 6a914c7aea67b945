#include "quadrel_doc/library.hpp"

#include "quadrel_doc/json_io.hpp"

namespace quadrel_doc::library {

using json_io::read_into;
using json_io::TextWriter;
using json_io::to_tree;
using json_io::Value;
using json_io::write_text;

namespace {

constexpr std::string_view kAssetKindNames[] = {"Component", "ComponentSet", "Style", "Variable",
                                                "VariableCollection"};

constexpr json_io::Field<LibraryRef> kLibraryRefFields[] = {
    json_io::field<&LibraryRef::id>("id"),
    json_io::field<&LibraryRef::name>("name"),
    json_io::field<&LibraryRef::version>("version"),
};
constexpr json_io::Field<PublishInfo> kPublishInfoFields[] = {
    json_io::field<&PublishInfo::library_id>("library_id"),
    json_io::field<&PublishInfo::name>("name"),
    json_io::field<&PublishInfo::version>("version"),
    json_io::field<&PublishInfo::description>("description"),
    json_io::field<&PublishInfo::published_at>("published_at"),
};
constexpr json_io::Field<ExternalAsset> kExternalAssetFields[] = {
    json_io::field<&ExternalAsset::library_id>("library_id"),
    json_io::field<&ExternalAsset::version>("version"),
    json_io::field<&ExternalAsset::kind>("kind"),
    json_io::field<&ExternalAsset::node>("node", json_io::Optional),
    json_io::field<&ExternalAsset::local_key>("local_key", json_io::Optional),
};
constexpr json_io::Field<LibraryState> kLibraryStateFields[] = {
    json_io::field<&LibraryState::published>("published", json_io::Optional),
    json_io::field<&LibraryState::enabled>("enabled"),
    json_io::field<&LibraryState::external>("external"),
};

}  // namespace

void read_into(const Value& v, LibraryAssetKind& out) {
  out = static_cast<LibraryAssetKind>(json_io::read_unit_enum(v, kAssetKindNames));
}
void read_into(const Value& v, LibraryRef& out) {
  json_io::read_struct(v, "LibraryRef", kLibraryRefFields, out);
}
void read_into(const Value& v, PublishInfo& out) {
  json_io::read_struct(v, "PublishInfo", kPublishInfoFields, out);
}
void read_into(const Value& v, ExternalAsset& out) {
  json_io::read_struct(v, "ExternalAsset", kExternalAssetFields, out);
}
void read_into(const Value& v, LibraryState& out) {
  json_io::read_struct(v, "LibraryState", kLibraryStateFields, out);
}

void write_text(TextWriter& w, LibraryAssetKind v) {
  w.string(kAssetKindNames[static_cast<int>(v)]);
}

void write_text(TextWriter& w, const LibraryRef& v) {
  w.begin_object();
  json_io::write_member(w, "id", v.id);
  json_io::write_member(w, "name", v.name);
  json_io::write_member(w, "version", v.version);
  w.end_object();
}

void write_text(TextWriter& w, const PublishInfo& v) {
  w.begin_object();
  json_io::write_member(w, "library_id", v.library_id);
  json_io::write_member(w, "name", v.name);
  json_io::write_member(w, "version", v.version);
  json_io::write_member(w, "description", v.description);
  json_io::write_member(w, "published_at", v.published_at);
  w.end_object();
}

void write_text(TextWriter& w, const ExternalAsset& v) {
  w.begin_object();
  json_io::write_member(w, "library_id", v.library_id);
  json_io::write_member(w, "version", v.version);
  json_io::write_member(w, "kind", v.kind);
  json_io::write_member(w, "node", v.node);
  json_io::write_member(w, "local_key", v.local_key);
  w.end_object();
}

void write_text(TextWriter& w, const LibraryState& v) {
  w.begin_object();
  json_io::write_member(w, "published", v.published);
  json_io::write_member(w, "enabled", v.enabled);
  json_io::write_member(w, "external", v.external);
  w.end_object();
}

Value to_tree(LibraryAssetKind v) {
  return Value(kAssetKindNames[static_cast<int>(v)]);
}

Value to_tree(const LibraryRef& v) {
  return Value::object({{"id", to_tree(v.id)}, {"name", to_tree(v.name)}, {"version", v.version}});
}

Value to_tree(const PublishInfo& v) {
  Value o = Value::object();
  o["library_id"] = to_tree(v.library_id);
  o["name"] = to_tree(v.name);
  o["version"] = v.version;
  o["description"] = to_tree(v.description);
  o["published_at"] = to_tree(v.published_at);
  return o;
}

Value to_tree(const ExternalAsset& v) {
  Value o = Value::object();
  o["library_id"] = to_tree(v.library_id);
  o["version"] = v.version;
  o["kind"] = to_tree(v.kind);
  o["node"] = to_tree(v.node);
  o["local_key"] = to_tree(v.local_key);
  return o;
}

Value to_tree(const LibraryState& v) {
  Value o = Value::object();
  o["published"] = to_tree(v.published);
  o["enabled"] = to_tree(v.enabled);
  o["external"] = to_tree(v.external);
  return o;
}

}  // namespace quadrel_doc::library
