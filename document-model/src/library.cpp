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
  out = json_io::read_enum<LibraryAssetKind>(v, kAssetKindNames);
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

// Each record's members, in the order both writers give them.
template <class Sink>
void members(Sink& s, const LibraryRef& v) {
  s.member("id", v.id);
  s.member("name", v.name);
  s.member("version", v.version);
}

template <class Sink>
void members(Sink& s, const PublishInfo& v) {
  s.member("library_id", v.library_id);
  s.member("name", v.name);
  s.member("version", v.version);
  s.member("description", v.description);
  s.member("published_at", v.published_at);
}

template <class Sink>
void members(Sink& s, const ExternalAsset& v) {
  s.member("library_id", v.library_id);
  s.member("version", v.version);
  s.member("kind", v.kind);
  s.member("node", v.node);
  s.member("local_key", v.local_key);
}

template <class Sink>
void members(Sink& s, const LibraryState& v) {
  s.member("published", v.published);
  s.member("enabled", v.enabled);
  s.member("external", v.external);
}

void write_text(TextWriter& w, LibraryAssetKind v) {
  w.string(kAssetKindNames[static_cast<int>(v)]);
}

void write_text(TextWriter& w, const LibraryRef& v) {
  json_io::write_record(w, v);
}

void write_text(TextWriter& w, const PublishInfo& v) {
  json_io::write_record(w, v);
}

void write_text(TextWriter& w, const ExternalAsset& v) {
  json_io::write_record(w, v);
}

void write_text(TextWriter& w, const LibraryState& v) {
  json_io::write_record(w, v);
}

Value to_tree(LibraryAssetKind v) {
  return Value(kAssetKindNames[static_cast<int>(v)]);
}

Value to_tree(const LibraryRef& v) {
  return json_io::record_tree(v);
}

Value to_tree(const PublishInfo& v) {
  return json_io::record_tree(v);
}

Value to_tree(const ExternalAsset& v) {
  return json_io::record_tree(v);
}

Value to_tree(const LibraryState& v) {
  return json_io::record_tree(v);
}

}  // namespace quadrel_doc::library
