// The element facts of the quick commands. The small records read from a node's stored data
// (`Stored`, `K`, `Files`) never fail their caller: an unreadable text reads as absent.
#include "zefra_core/session/panel/commands.hpp"

#include <algorithm>
#include <array>
#include <span>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

#include "quadrel_doc/json_io.hpp"
#include "session/roles.hpp"
#include "zefra_core/zefra/element.hpp"
#include "zefra_core/zefra/records.hpp"

namespace zefra_core::session::panel::commands {

namespace qd = quadrel_doc;
namespace zf = zefra_core::zefra;
using qd::node::Node;
using qd::node::NodeKind;

namespace {

constexpr std::string_view kBlobKey = "zefra";

// A stored JSON text with a repeat of one of `keys` in its top-level object refused, as the
// record readers refuse a field given twice. The parse is depth-limited: the text comes from a
// stored file.
std::optional<Json> parse_stored(const std::string* text, std::span<const std::string_view> keys) {
  if (!text) return std::nullopt;
  qd::Result<Json> v = qd::json_io::parse(*text, qd::json_io::RejectDuplicates{1, keys});
  if (!v) return std::nullopt;
  return std::move(v).value();
}

// Reads an optional text member: a string or null; any other value makes the record unreadable.
bool read_text(const Json& v, std::optional<std::string>& out) {
  if (v.is_null()) return true;
  if (!v.is_string()) return false;
  out = v.get<std::string>();
  return true;
}

// What the command summary takes from the stored element blob.
struct Stored {
  std::optional<std::string> text;
  std::optional<std::string> file;
};

constexpr std::array<std::string_view, 2> kStoredKeys{"text", "file"};

// Object {"text", "file"} or the array [text, file]; an unreadable blob reads as both absent.
Stored read_stored(const Node& n) {
  const std::optional<Json> v = parse_stored(data_of(n, kBlobKey), kStoredKeys);
  if (!v) return {};
  Stored s;
  bool ok = true;
  if (v->is_object()) {
    if (const auto it = v->find("text"); it != v->end()) ok = read_text(*it, s.text);
    if (const auto it = v->find("file"); ok && it != v->end()) ok = read_text(*it, s.file);
  } else if (v->is_array() && v->size() <= 2) {
    if (!v->empty()) ok = read_text((*v)[0], s.text);
    if (ok && v->size() > 1) ok = read_text((*v)[1], s.file);
  } else {
    ok = false;
  }
  return ok ? s : Stored{};
}

constexpr std::array<std::string_view, 1> kKKeys{"kind"};

// The kind of a frame element's stored record ("zefra.frameElement"), read as `K`: {"kind"} or
// the array [kind]. None when unreadable or when the kind is null.
std::optional<std::string> frame_element_kind(const Node& n) {
  const std::optional<Json> v = parse_stored(data_of(n, kFrameElementKey), kKKeys);
  if (!v) return std::nullopt;
  std::optional<std::string> kind;
  if (v->is_object()) {
    if (const auto it = v->find("kind"); it != v->end() && !read_text(*it, kind)) return {};
  } else if (v->is_array() && v->size() == 1) {
    if (!read_text((*v)[0], kind)) return std::nullopt;
  }
  return kind;
}

// The media files of the stored element blob, read as `Files`; each member is kept as it
// stands, null included.
struct Files {
  std::optional<Json> file;
  std::optional<Json> poster;
};

constexpr std::array<std::string_view, 2> kFilesKeys{"file", "poster"};

Files read_files(const Node& n) {
  const std::optional<Json> v = parse_stored(data_of(n, kBlobKey), kFilesKeys);
  if (!v) return {};
  Files f;
  if (v->is_object()) {
    if (const auto it = v->find("file"); it != v->end()) f.file = *it;
    if (const auto it = v->find("poster"); it != v->end()) f.poster = *it;
  } else if (v->is_array() && v->size() <= 2) {
    if (!v->empty()) f.file = (*v)[0];
    if (v->size() > 1) f.poster = (*v)[1];
  }
  return f;
}

// A node that may stand for an element: it exists, is no page and no group's own node.
const Node* element_node(const Session& session, NodeId id) {
  const Node* n = session.doc.get(id);
  if (!n || n->kind.is<NodeKind::Page>() || has_role(*n, kGroup)) return nullptr;
  return n;
}

bool nonempty_string(const Json& rec, const char* key) {
  const auto it = rec.find(key);
  return it != rec.end() && it->is_string() && !it->get_ref<const std::string&>().empty();
}

bool bool_member(const Json& rec, const char* key) {
  const auto it = rec.find(key);
  return it != rec.end() && it->is_boolean() && it->get<bool>();
}

// A layout group's record: its "core" text holds frame properties with an auto layout object.
bool record_auto_layout(const Json& rec) {
  const auto core = rec.find("core");
  if (core == rec.end() || !core->is_string()) return false;
  const qd::Result<Json> parsed = qd::json_io::parse(core->get_ref<const std::string&>());
  if (!parsed || !parsed->is_object()) return false;
  const auto frame = parsed->find("frame");
  if (frame == parsed->end() || !frame->is_object()) return false;
  const auto al = frame->find("auto_layout");
  return al != frame->end() && al->is_object();
}

// The element-id index, else the layout groups by the id of the frame element they carry; that
// map is built on the first id the index does not know, once per call.
class Resolver {
 public:
  explicit Resolver(const Session& session) : session_(session) {}

  std::optional<NodeId> operator()(const std::string& id) {
    if (const auto n = session_.node(id)) return n;
    if (!frames_) {
      frames_.emplace();
      for (const auto& [nid, n] : session_.doc.nodes()) {
        if (!has_role(n, kLayoutGroup)) continue;
        if (auto fid = frame_element_id(n)) frames_->emplace(std::move(*fid), nid);
      }
    }
    const auto it = frames_->find(id);
    if (it == frames_->end()) return std::nullopt;
    return it->second;
  }

 private:
  const Session& session_;
  std::optional<std::unordered_map<std::string, NodeId>> frames_;
};

}  // namespace

std::vector<NodeId> in_order(const Session& session, const std::vector<std::string>& ids) {
  const std::unordered_set<std::string> distinct(ids.begin(), ids.end());
  Resolver resolve(session);
  const auto usable = [&](NodeId id) {
    const Node* n = session.doc.get(id);
    return n && !has_role(*n, kGroup);
  };
  if (distinct.size() == 1) {
    const auto node = resolve(*distinct.begin());
    if (node && usable(*node)) return {*node};
    return {};
  }
  std::unordered_set<NodeId> wanted;
  for (const std::string& id : distinct) {
    if (const auto node = resolve(id); node && usable(*node)) wanted.insert(*node);
  }
  if (wanted.empty()) return {};

  // The order last sent is the tree order while the document has not moved since.
  const bool cached =
      session.order_current() && !session.sent_order().empty();
  std::vector<NodeId> walked;
  if (!cached) walked = session.tree_ids();
  const std::vector<NodeId>& order = cached ? session.sent_order() : walked;

  std::vector<NodeId> out;
  out.reserve(wanted.size());
  for (const NodeId id : order) {
    // Erasing keeps each node once even if the list names it twice.
    if (wanted.erase(id) > 0) out.push_back(id);
  }
  return out;
}

std::optional<Lite> lite_of(const Session& session, NodeId node) {
  const Node* n = element_node(session, node);
  if (!n) return std::nullopt;
  Lite lite;
  if (has_role(*n, kLayoutGroup)) {
    const std::optional<Json> rec = element_of(session, node);
    if (!rec || !rec->is_object()) return std::nullopt;
    if (const auto it = rec->find("kind"); it != rec->end() && it->is_string()) {
      lite.kind = it->get<std::string>();
    }
    const auto frame = rec->find("frameId");
    lite.in_frame = frame != rec->end() && frame->is_string();
    const auto groups = rec->find("groupIds");
    lite.in_group = groups != rec->end() && groups->is_array() && !groups->empty();
    lite.locked = bool_member(*rec, "locked");
    lite.hidden = bool_member(*rec, "hidden");
    lite.mask = bool_member(*rec, "isMask");
    lite.text = nonempty_string(*rec, "text");
    lite.file = nonempty_string(*rec, "file");
    lite.auto_layout = record_auto_layout(*rec);
    return lite;
  }

  lite.kind = zf::kind_of(*n);
  const Chain chain = chain_of(session, node);
  lite.in_frame = chain.frame_id.has_value();
  lite.in_group = !chain.group_ids.empty();
  lite.locked = n->locked;
  lite.hidden = !n->visible;
  lite.mask = n->is_mask;
  const Stored stored = read_stored(*n);
  if (const auto* text = n->kind.get_if<NodeKind::Text>()) {
    lite.text = !text->props.content.empty();
  } else if (const auto* note = n->kind.get_if<NodeKind::Sticky>()) {
    lite.text = !note->props.text.content.empty();
  } else {
    lite.text = stored.text && !stored.text->empty();
  }
  lite.file = stored.file && !stored.file->empty();
  const auto* frame = n->kind.get_if<NodeKind::Frame>();
  lite.auto_layout = frame && frame->props.auto_layout.has_value();
  return lite;
}

std::optional<std::string> kind_quick(const Session& session, NodeId node) {
  const Node* n = element_node(session, node);
  if (!n) return std::nullopt;
  if (!has_role(*n, kLayoutGroup)) return zf::kind_of(*n);
  if (auto kind = frame_element_kind(*n)) return kind;
  const std::optional<Json> rec = element_of(session, node);
  if (!rec || !rec->is_object()) return std::nullopt;
  const auto it = rec->find("kind");
  if (it == rec->end() || !it->is_string()) return std::nullopt;
  return it->get<std::string>();
}

std::optional<Json> quick_facts(const Session& session, NodeId node,
                                const std::vector<std::string>& fields) {
  const Node* n = element_node(session, node);
  if (!n) return std::nullopt;
  const auto wants = [&](std::string_view f) {
    return std::find(fields.begin(), fields.end(), f) != fields.end();
  };
  if (has_role(*n, kLayoutGroup)) {
    std::optional<Json> rec = element_of(session, node);
    if (!rec) return std::nullopt;
    if (rec->is_object()) {
      for (auto it = rec->begin(); it != rec->end();) {
        if (it.key() == "id" || wants(it.key())) {
          ++it;
        } else {
          it = rec->erase(it);
        }
      }
    }
    return rec;
  }

  Json facts = Json::object();
  facts["id"] = plain_id(*n);
  if (wants("kind")) facts["kind"] = zf::kind_of(*n);
  if (wants("name") && !n->name.empty()) facts["name"] = n->name;
  if (wants("locked")) facts["locked"] = n->locked;
  if (wants("frameId")) {
    if (auto frame = chain_of(session, node).frame_id) facts["frameId"] = std::move(*frame);
  }
  if (wants("exports") && !n->export_settings.empty()) {
    Json exports = Json::array();
    for (const auto& preset : n->export_settings) exports.push_back(zf::export_json(preset));
    facts["exports"] = std::move(exports);
  }
  const bool file = wants("file");
  const bool poster = wants("poster");
  if (file || poster) {
    Files files = read_files(*n);
    if (file && files.file) facts["file"] = std::move(*files.file);
    if (poster && files.poster) facts["poster"] = std::move(*files.poster);
  }
  return facts;
}

}  // namespace zefra_core::session::panel::commands
