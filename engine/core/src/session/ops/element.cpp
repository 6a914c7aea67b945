// The element operation: per-element edits of the targets ("style", "setSize", "rename" ...)
// made on copies of their element records and committed together, so that a request is one undo
// step and a failure anywhere leaves the board as it was. "style" maps its records on up to 8
// threads from 128 records on.
#include <algorithm>
#include <cmath>
#include <exception>
#include <numbers>
#include <thread>
#include <unordered_set>

#include <nlohmann/json.hpp>
#include <tbb/parallel_for.h>
#include <tbb/task_arena.h>
#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include "session/ops/ops.hpp"
#include "zefra_core/session.hpp"
#include "zefra_core/session/element_ops.hpp"
#include "zefra_core/zefra/board_json.hpp"
#include "zefra_core/zefra/element.hpp"

namespace zefra_core::session::ops {

namespace zf = zefra_core::zefra;
namespace eo = element_ops;
using quadrel_doc::node::Node;

namespace {

bool is_kind(const Json& record, std::initializer_list<std::string_view> kinds) {
  const std::string k = eo::kind(record);
  return std::find(kinds.begin(), kinds.end(), k) != kinds.end();
}

std::vector<NodeId> target_nodes(const std::vector<std::pair<std::string, NodeId>>& targets) {
  std::vector<NodeId> out;
  out.reserve(targets.size());
  for (const auto& target : targets) out.push_back(target.second);
  return out;
}

std::vector<NodeId> request_targets(const Session& s, const Json& request) {
  return target_nodes(op_targets(s, request));
}

Json unavailable(std::string_view what) {
  return Json{{"error", std::string(what) + " is not available in this build"}};
}

// ---- "style", "styleOf", "pasteStyle" ----

std::vector<Json> edits_of(const Json& request) {
  const Json* edits = zf::member(request, "edits");
  if (!edits || !edits->is_array()) return {};
  return std::vector<Json>(edits->begin(), edits->end());
}

bool edit_does(const Json& edit, std::string_view name) {
  return zf::text(edit, "do") == std::optional<std::string>(name);
}

// Each node with everything below it, depth first, each node once.
std::vector<NodeId> with_descendants(const Session& s, const std::vector<NodeId>& nodes) {
  std::vector<NodeId> out;
  std::unordered_set<NodeId> seen;
  std::vector<NodeId> below;
  for (const NodeId n : nodes) {
    below.clear();
    s.under(n, below);
    for (const NodeId id : below) {
      if (seen.insert(id).second) out.push_back(id);
    }
  }
  return out;
}

// The pictures at or under the nodes, each once, in the order found.
std::vector<NodeId> pictures_under(const Session& s, const std::vector<NodeId>& nodes) {
  std::vector<NodeId> out;
  for (const NodeId id : with_descendants(s, nodes)) {
    const Node* node = s.doc.get(id);
    if (!node) continue;
    const std::string k = zf::kind_of(*node);
    if (k == "image" || k == "gif" || k == "video") out.push_back(id);
  }
  return out;
}

Json style(Session& s, Request& r) {
  const std::vector<Json> edits = edits_of(r.json);
  std::vector<NodeId> targets = request_targets(s, r.json);
  if (zf::flag(r.json, "withChildren")) targets = with_descendants(s, targets);
  if (std::any_of(edits.begin(), edits.end(),
                  [](const Json& e) { return edit_does(e, "develop"); })) {
    std::unordered_set<NodeId> have(targets.begin(), targets.end());
    for (const NodeId id : pictures_under(s, targets)) {
      if (have.insert(id).second) targets.push_back(id);
    }
  }
  const bool radius =
      !zf::flag(r.json, "liveRadius") &&
      std::any_of(edits.begin(), edits.end(), [](const Json& e) {
        return edit_does(e, "radius") || edit_does(e, "corner") ||
               zf::compact_text(e).find("\"cornerRadius\"") != std::string::npos;
      });
  EachOptions options;
  options.refit = true;
  options.drop_vector = !radius;
  return edit_targets_each(
      s, r, targets,
      [&edits, radius](Json& record) {
        for (const Json& edit : edits) eo::style_step(record, edit);
        if (radius && eo::kind(record) == "vector") eo::round_points(record);
      },
      options);
}

Json style_of(Session&, Request& r) {
  const Json* given = zf::member(r.json, "element");
  Json element = given ? *given : Json::object();
  if (element.is_object()) {
    for (const Json& edit : edits_of(r.json)) eo::style_step(element, edit);
  }
  return Json{{"element", std::move(element)}};
}

Json paste_style(Session& s, Request& r) {
  const Json* given = zf::member(r.json, "style");
  const Json pasted = given ? *given : Json();
  return edit_targets(s, r, request_targets(s, r.json),
                      [&pasted](Json& record) { eo::paste_style(record, pasted); });
}

// ---- web cards, convert, sizes ----

Json web_size(Session& s, Request& r) {
  const double width = zf::number_or(r.json, "width", 0);
  const double height = zf::number_or(r.json, "height", 0);
  if (!(width > 0) || !(height > 0)) return Json{{"error", "size?"}};
  return edit_targets(s, r, request_targets(s, r.json), [&](Json& record) {
    if (eo::kind(record) != "web") return;
    record["width"] = width;
    record["height"] = height;
  });
}

Json web_address(Session& s, Request& r) {
  const std::string link = zf::text_or(r.json, "link", "");
  const std::optional<std::string> host = eo::host_of(link);
  return edit_targets(s, r, request_targets(s, r.json), [&](Json& record) {
    if (eo::kind(record) != "web") return;
    record["link"] = link;
    eo::put(record, "name", host ? Json(*host) : Json());
  });
}

Json convert(Session& s, Request& r) {
  const std::string kind = zf::text_or(r.json, "kind", "rectangle");
  if (kind != "rectangle" && kind != "ellipse" && kind != "diamond") {
    return Json{{"error", "kind?"}};
  }
  return edit_targets(s, r, request_targets(s, r.json), [&](Json& record) {
    if (is_kind(record, {"rectangle", "ellipse", "diamond", "polygon", "star"})) {
      record["kind"] = kind;
    }
  });
}

bool aspect_locked(const Json& record) {
  if (const Json* lock = zf::member(record, "aspectLocked"); lock && lock->is_boolean()) {
    return lock->get<bool>();
  }
  return is_kind(record, {"image", "video", "gif", "audio", "file", "model"});
}

// A positive number under the key, else none.
std::optional<double> positive(const Json& spec, std::string_view key) {
  const std::optional<double> v = zf::number(spec, key);
  if (v && *v > 0) return v;
  return std::nullopt;
}

void size_record(Json& record, const Json& spec) {
  const double w0 = eo::num(record, "width", 0);
  const double h0 = eo::num(record, "height", 0);
  const double ratio = h0 / std::max(w0, 0.000000001);
  const bool locked = aspect_locked(record);
  if (const auto w = positive(spec, "w")) {
    record["width"] = *w;
    if (locked) record["height"] = ratio * *w;
  }
  if (const auto h = positive(spec, "h")) {
    record["height"] = *h;
    // A flat element has no ratio to derive a width from: its width stays.
    if (locked && ratio > 0 && std::isfinite(*h / ratio)) record["width"] = *h / ratio;
  }
  if (const auto d = zf::number(spec, "degrees")) {
    double turned = std::fmod(*d + 180, 360);
    if (turned <= 0) turned += 360;
    record["angle"] = (turned - 180) * -std::numbers::pi / 180;
  }
}

Json set_size(Session& s, Request& r) {
  std::vector<std::pair<NodeId, const Json*>> specs;
  if (const Json* each = zf::member(r.json, "each"); each && each->is_object()) {
    for (const auto& [id, spec] : each->items()) {
      if (const auto n = s.node(id)) specs.emplace_back(*n, &spec);
    }
  } else {
    for (const NodeId n : request_targets(s, r.json)) specs.emplace_back(n, &r.json);
  }
  std::vector<Json> records;
  std::set<std::string> keys;
  for (const auto& [node, spec] : specs) {
    const std::optional<Json> old = element_of(s, node);
    if (!old) continue;
    Json record = *old;
    size_record(record, *spec);
    if (record == *old) continue;
    for (const char* key : {"width", "height", "angle"}) {
      if (zf::member(record, key) && (!zf::member(*old, key) || record[key] != (*old)[key])) {
        keys.insert(key);
      }
    }
    records.push_back(std::move(record));
  }
  return s.commit_elements(r.rev0, r.selection_ids, std::move(records), keys);
}

// ---- flags, rating, names, files ----

Json set_locked(Session& s, Request& r) {
  const std::vector<NodeId> targets = request_targets(s, r.json);
  bool locked = true;
  if (const Json* given = zf::member(r.json, "locked"); given && given->is_boolean()) {
    locked = given->get<bool>();
  } else {
    locked = std::none_of(targets.begin(), targets.end(), [&](NodeId id) {
      const Node* n = s.doc.get(id);
      return n && n->locked;
    });
  }
  // Locked elements leave the selection.
  const std::vector<std::string> selection = locked ? std::vector<std::string>{} : r.selection_ids;
  Request with_selection{r.json, r.targets, r.near_ids, r.rev0, r.op_name, selection};
  Json answer = edit_targets(s, with_selection, targets,
                             [locked](Json& record) { record["locked"] = locked; });
  if (!answer.contains("error")) answer["locked"] = locked;
  return answer;
}

Json unlock_all(Session& s, Request& r) {
  std::vector<NodeId> targets;
  for (const auto& [id, node] : s.doc.nodes()) {
    if (node.locked && id != s.root && node.parent) targets.push_back(id);
  }
  return edit_targets(s, r, targets, [](Json& record) { record["locked"] = false; });
}

Json set_hidden(Session& s, Request& r) {
  const std::vector<NodeId> targets = request_targets(s, r.json);
  bool hidden = true;
  if (const Json* given = zf::member(r.json, "hidden"); given && given->is_boolean()) {
    hidden = given->get<bool>();
  } else {
    hidden = std::none_of(targets.begin(), targets.end(), [&](NodeId id) {
      const Node* n = s.doc.get(id);
      return n && !n->visible;
    });
  }
  Json answer = edit_targets(s, r, targets, [hidden](Json& record) { record["hidden"] = hidden; });
  if (!answer.contains("error")) answer["hidden"] = hidden;
  return answer;
}

Json rate(Session& s, Request& r) {
  std::int64_t rating = 0;
  if (const Json* given = zf::member(r.json, "rating"); given) {
    if (given->is_number_unsigned()) {
      rating = static_cast<std::int64_t>(std::min<std::uint64_t>(given->get<std::uint64_t>(), 5));
    } else if (given->is_number_integer()) {
      rating = std::clamp<std::int64_t>(given->get<std::int64_t>(), 0, 5);
    }
  }
  return edit_targets(s, r, request_targets(s, r.json), [rating](Json& record) {
    if (!is_kind(record, {"image", "video", "gif"})) return;
    eo::put(record, "rating", rating == 0 ? Json() : Json(rating));
  });
}

std::string trimmed(std::string_view text) {
  const auto space = [](unsigned char c) { return std::isspace(c) != 0; };
  while (!text.empty() && space(static_cast<unsigned char>(text.front()))) text.remove_prefix(1);
  while (!text.empty() && space(static_cast<unsigned char>(text.back()))) text.remove_suffix(1);
  return std::string(text);
}

void replace_all(std::string& text, std::string_view from, std::string_view to) {
  if (from.empty()) return;
  std::string out;
  std::size_t at = 0;
  for (std::size_t found; (found = text.find(from, at)) != std::string::npos;
       at = found + from.size()) {
    out.append(text, at, found - at);
    out.append(to);
  }
  out.append(text, at, std::string::npos);
  text = std::move(out);
}

// The text with its first character in upper case.
std::string capitalised(const std::string& text) {
  if (text.empty()) return text;
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
  const std::int32_t length = static_cast<std::int32_t>(text.size());
  std::int32_t at = 0;
  UChar32 c = 0;
  U8_NEXT(bytes, at, length, c);
  if (c < 0) return text;
  const UChar32 upper = u_toupper(c);
  std::uint8_t buffer[U8_MAX_LENGTH];
  std::int32_t written = 0;
  UBool error = false;
  U8_APPEND(buffer, written, U8_MAX_LENGTH, upper, error);
  if (error) return text;
  return std::string(reinterpret_cast<const char*>(buffer), static_cast<std::size_t>(written)) +
         text.substr(static_cast<std::size_t>(at));
}

Json rename(Session& s, Request& r) {
  std::vector<std::pair<NodeId, std::string>> names;
  const Json* names_map = zf::member(r.json, "names");
  const std::optional<std::string> tmpl = zf::text(r.json, "template");
  if (names_map && names_map->is_object()) {
    for (const auto& [id, value] : names_map->items()) {
      const auto n = s.node(id);
      if (!n) continue;
      names.emplace_back(*n, value.is_string() ? trimmed(value.get<std::string>()) : "");
    }
  } else if (tmpl) {
    std::vector<std::pair<NodeId, Json>> placed;
    for (const NodeId n : request_targets(s, r.json)) {
      if (auto record = element_of(s, n)) placed.emplace_back(n, std::move(*record));
    }
    std::stable_sort(placed.begin(), placed.end(), [](const auto& a, const auto& b) {
      const double ay = eo::num(a.second, "y", 0);
      const double by = eo::num(b.second, "y", 0);
      if (ay != by) return ay < by;
      return eo::num(a.second, "x", 0) < eo::num(b.second, "x", 0);
    });
    const std::string match = zf::text_or(r.json, "match", "");
    const std::size_t count = placed.size();
    for (std::size_t i = 0; i < count; ++i) {
      const Json& record = placed[i].second;
      std::string base = zf::text_or(record, "name", "");
      if (base.empty()) base = capitalised(eo::kind(record));
      std::string text = *tmpl;
      replace_all(text, "$&", base);
      replace_all(text, "$n", std::to_string(i + 1));
      replace_all(text, "$N", std::to_string(count - i));
      if (!match.empty()) {
        std::string named = base;
        replace_all(named, match, text);
        text = std::move(named);
      }
      names.emplace_back(placed[i].first, std::move(text));
    }
  } else {
    const std::string name = trimmed(zf::text_or(r.json, "name", ""));
    for (const NodeId n : request_targets(s, r.json)) names.emplace_back(n, name);
  }

  if (zf::flag(r.json, "ifChanged")) {
    std::erase_if(names, [&](const auto& pair) {
      const std::optional<Json> record = element_of(s, pair.first);
      return !record || zf::text_or(*record, "name", "") == pair.second;
    });
  }
  std::vector<Json> old_records;
  std::vector<Json> new_records;
  for (const auto& [node, name] : names) {
    std::optional<Json> record = element_of(s, node);
    if (!record) continue;
    old_records.push_back(*record);
    eo::put(*record, "name", name.empty() ? Json() : Json(name));
    record->erase("autoNamed");
    new_records.push_back(std::move(*record));
  }
  return s.commit_edited(r.rev0, r.selection_ids, old_records, std::move(new_records));
}

Json replace_file(Session& s, Request& r) {
  const std::string from = zf::text_or(r.json, "from", "");
  const std::string to = zf::text_or(r.json, "to", "");
  if (from.empty() || to.empty()) return Json{{"error", "replaceFile needs from and to"}};
  std::vector<Json> records;
  for (const auto& [id, node] : s.doc.nodes()) {
    if (!node.parent) continue;
    std::optional<Json> record = element_of(s, id);
    if (!record || zf::text(*record, "file") != std::optional<std::string>(from)) continue;
    (*record)["file"] = to;
    records.push_back(std::move(*record));
  }
  return s.commit_elements(r.rev0, r.selection_ids, std::move(records), {"file"});
}

// ---- handed to other subsystems ----

Json insert_placed(Session& s, Request& r) {
  return s.insert_placed(r.json, r.selection_ids, r.rev0);
}

// One web card for a link, centred on "at".
Json web_card(Session& s, Request& r) {
  std::string id = zf::text_or(r.json, "id", "");
  // An element without an id could never be named again; the card gets a new one.
  if (id.empty()) id = fresh_id();
  const std::string link = zf::text_or(r.json, "link", "");
  Json card{{"id", id},
            {"kind", "web"},
            {"x", 0.0},
            {"y", 0.0},
            {"width", zf::number(r.json, "width").value_or(400)},
            {"height", zf::number(r.json, "height").value_or(250)},
            {"link", link}};
  if (const std::optional<std::string> host = eo::host_of(link)) card["name"] = *host;
  const Json* at = zf::member(r.json, "at");
  const Json request{{"elements", Json::array({std::move(card)})},
                     {"centre", at ? *at : Json::array({0.0, 0.0})},
                     {"select", "made"}};
  return s.insert_placed(request, r.selection_ids, r.rev0);
}
Json eagle_update(Session&, Request&) { return unavailable("\"eagleUpdate\""); }
Json swatches(Session&, Request&) { return unavailable("\"swatches\""); }

// The thread count of the parallel edit: the machine's, 4 when unknown, at most 8.
std::size_t worker_count() {
  const unsigned n = std::thread::hardware_concurrency();
  return std::min<std::size_t>(n == 0 ? 4 : n, 8);
}

}  // namespace

// ---- targets and the two edit paths ----

std::vector<std::pair<std::string, NodeId>> op_targets(const Session& s, const Json& request) {
  const Json* list = zf::member(request, "ids");
  if (!list) list = zf::member(request, "selection");
  std::vector<std::pair<std::string, NodeId>> out;
  if (!list || !list->is_array()) return out;
  for (const Json& item : *list) {
    if (!item.is_string()) continue;
    const std::string& id = item.get_ref<const std::string&>();
    if (const auto n = s.node(id)) out.emplace_back(id, *n);
  }
  return out;
}

Json edit_targets(Session& s, Request& r, const std::vector<NodeId>& nodes,
                  const RecordEdit& edit) {
  std::vector<Json> old_records;
  std::vector<Json> new_records;
  for (const NodeId n : nodes) {
    std::optional<Json> record = element_of(s, n);
    if (!record) continue;
    old_records.push_back(*record);
    if (record->is_object()) edit(*record);
    new_records.push_back(std::move(*record));
  }
  return s.commit_edited(r.rev0, r.selection_ids, old_records, std::move(new_records));
}

Chunks chunks_for(std::size_t records, std::size_t threads) {
  threads = std::max<std::size_t>(threads, 1);
  const std::size_t size = std::max<std::size_t>((records + threads - 1) / threads, 1);
  return Chunks{(records + size - 1) / size, size};
}

Json edit_targets_each(Session& s, Request& r, const std::vector<NodeId>& nodes,
                       const RecordEdit& edit, const EachOptions& options) {
  // Everything up to the write reads the session only, so it runs on the workers: the old
  // record, the edit, the changed keys and the node the patch will write. An old record is kept
  // only where the commit compares the whole pair; the others are freed on the thread that made
  // them. Each chunk gathers its changed keys in one set.
  struct Result {
    Json old;
    Json record;
    bool present = false;
    bool whole = false;
    std::optional<PatchStep> step;
  };
  std::vector<Result> results(nodes.size());
  const auto map_one = [&](std::size_t i, std::set<std::string>& keys) {
    std::optional<Json> built = element_of(s, nodes[i]);
    if (!built) return;
    Result& out = results[i];
    out.present = true;
    out.old = std::move(*built);
    if (options.drop_vector && out.old.is_object()) out.old.erase("vector");
    const Json& old = out.old;
    out.record = old;
    if (out.record.is_object()) edit(out.record);
    if (options.refit && eo::kind(out.record) == "text") {
      out.whole = true;
      return;
    }
    if (!old.is_object() || !out.record.is_object()) {
      if (old != out.record) out.whole = true;
      if (!out.whole) out.old = Json();
      return;
    }
    bool changed = false;
    for (const auto& [key, value] : old.items()) {
      const auto now = out.record.find(key);
      if (now == out.record.end() || *now != value) {
        keys.insert(key);
        changed = true;
      }
    }
    for (const auto& [key, value] : out.record.items()) {
      if (!old.contains(key)) {
        keys.insert(key);
        changed = true;
      }
    }
    out.old = Json();
    if (changed) out.step = s.prepare_patch(out.record);
  };

  std::vector<std::set<std::string>> chunk_keys(1);
  if (nodes.size() < options.min_parallel) {
    for (std::size_t i = 0; i < nodes.size(); ++i) map_one(i, chunk_keys[0]);
  } else {
    const std::size_t threads = options.threads ? options.threads : worker_count();
    const Chunks chunks = chunks_for(nodes.size(), threads);
    // Every chunk runs to its end; the first failure fails the whole request, so that nothing
    // of a partly mapped run is committed.
    std::vector<std::exception_ptr> failures(chunks.count);
    chunk_keys.resize(chunks.count);
    tbb::task_arena arena(static_cast<int>(threads));
    arena.execute([&] {
      tbb::parallel_for(std::size_t{0}, chunks.count, [&](std::size_t c) {
        try {
          const std::size_t end = std::min(nodes.size(), (c + 1) * chunks.size);
          for (std::size_t i = c * chunks.size; i < end; ++i) map_one(i, chunk_keys[c]);
        } catch (...) {
          failures[c] = std::current_exception();
        }
      });
    });
    for (const std::exception_ptr& failure : failures) {
      if (failure) std::rethrow_exception(failure);
    }
  }

  std::vector<Json> whole_old;
  std::vector<Json> whole_new;
  std::vector<Json> partial;
  std::vector<PatchStep> prepared;
  partial.reserve(results.size());
  prepared.reserve(results.size());
  std::set<std::string> keys;
  for (std::set<std::string>& some : chunk_keys) keys.merge(some);
  for (Result& res : results) {
    if (!res.present) continue;
    if (res.whole) {
      whole_old.push_back(std::move(res.old));
      whole_new.push_back(std::move(res.record));
    } else if (res.step) {
      partial.push_back(std::move(res.record));
      prepared.push_back(std::move(*res.step));
    }
  }
  return s.commit_edited_with(r.rev0, r.selection_ids, whole_old, std::move(whole_new),
                              options.refit, std::move(partial), std::move(keys),
                              std::move(prepared));
}

void add_element_ops(Table& table) {
  table.element.emplace("insertPlaced", &insert_placed);
  table.element.emplace("webCard", &web_card);
  table.element.emplace("webSize", &web_size);
  table.element.emplace("webAddress", &web_address);
  table.element.emplace("convert", &convert);
  table.element.emplace("setSize", &set_size);
  table.element.emplace("style", &style);
  table.element.emplace("styleOf", &style_of);
  table.element.emplace("pasteStyle", &paste_style);
  table.element.emplace("setLocked", &set_locked);
  table.element.emplace("unlockAll", &unlock_all);
  table.element.emplace("setHidden", &set_hidden);
  table.element.emplace("rate", &rate);
  table.element.emplace("rename", &rename);
  table.element.emplace("eagleUpdate", &eagle_update);
  table.element.emplace("replaceFile", &replace_file);
  table.element.emplace("swatches", &swatches);
  table.element.emplace("flowNext", &flow_next);
}

}  // namespace zefra_core::session::ops
