#include "quadrel_doc/variables.hpp"

#include "quadrel_doc/json_io.hpp"

namespace quadrel_doc::variables {

using json_io::read_into;
using json_io::TextWriter;
using json_io::to_tree;
using json_io::Value;
using json_io::write_text;

namespace {

constexpr std::string_view kVariableKindNames[] = {"Color", "Number", "String", "Boolean"};
constexpr std::string_view kVariableValueNames[] = {"Color", "Number", "String", "Boolean",
                                                    "Alias"};
constexpr std::string_view kPlatformNames[] = {"WEB", "ANDROID", "iOS"};

// Keys are platform names; any other key fails the read.
void read_code_syntax(const Value& v, std::map<CodeSyntaxPlatform, std::string>& out) {
  if (!v.is_object()) json_io::invalid_type_of(v, "a map");
  out.clear();
  for (auto it = v.begin(); it != v.end(); ++it) {
    const auto platform =
        static_cast<CodeSyntaxPlatform>(json_io::variant_index(it.key(), kPlatformNames));
    out[platform] = json_io::read_string(it.value());
  }
}

constexpr json_io::Field<VariableMode> kVariableModeFields[] = {
    json_io::field<&VariableMode::id>("id"),
    json_io::field<&VariableMode::name>("name"),
};
constexpr json_io::Field<VariableCollection> kVariableCollectionFields[] = {
    json_io::field<&VariableCollection::id>("id"),
    json_io::field<&VariableCollection::name>("name"),
    json_io::field<&VariableCollection::modes>("modes"),
    json_io::field<&VariableCollection::default_mode>("default_mode"),
    json_io::field<&VariableCollection::variables>("variables"),
    json_io::field<&VariableCollection::key>("key", json_io::Optional),
    json_io::field<&VariableCollection::source_library_key>("source_library_key",
                                                            json_io::Optional),
};
constexpr json_io::Field<Variable> kVariableFields[] = {
    json_io::field<&Variable::id>("id"),
    json_io::field<&Variable::name>("name"),
    json_io::field<&Variable::collection>("collection"),
    json_io::field<&Variable::kind>("kind"),
    json_io::field<&Variable::values>("values"),
    json_io::field<&Variable::description>("description"),
    json_io::field<&Variable::scopes>("scopes"),
    json_io::field<&Variable::hidden_from_publishing>("hidden_from_publishing"),
    json_io::field<&Variable::key>("key", json_io::Optional),
    {"code_syntax", json_io::Optional,
     [](const Value& v, Variable& o) { read_code_syntax(v, o.code_syntax); }},
};
constexpr json_io::Field<NodeVariables> kNodeVariablesFields[] = {
    json_io::field<&NodeVariables::bindings>("bindings"),
    json_io::field<&NodeVariables::modes>("modes"),
};

}  // namespace

void read_into(const Value& v, VariableMode& out) {
  json_io::read_struct(v, "VariableMode", kVariableModeFields, out);
}
void read_into(const Value& v, VariableCollection& out) {
  json_io::read_struct(v, "VariableCollection", kVariableCollectionFields, out);
}
void read_into(const Value& v, VariableKind& out) {
  out = json_io::read_enum<VariableKind>(v, kVariableKindNames);
}

void read_into(const Value& v, VariableValue& out) {
  const json_io::Variant var = json_io::read_variant(v, kVariableValueNames);
  const Value& data = json_io::expect_newtype(var);
  switch (var.index) {
    case 0:
      read_into(data, out.emplace<paint::Color>());
      break;
    case 1:
      out.emplace<float>(json_io::read_f32(data));
      break;
    case 2:
      out.emplace<std::string>(json_io::read_string(data));
      break;
    case 3:
      out.emplace<bool>(json_io::read_bool(data));
      break;
    default:
      out.emplace<Alias>(Alias{json_io::read_string(data)});
      break;
  }
}

void read_into(const Value& v, Variable& out) {
  json_io::read_struct(v, "Variable", kVariableFields, out);
}
void read_into(const Value& v, NodeVariables& out) {
  json_io::read_struct(v, "NodeVariables", kNodeVariablesFields, out);
}

// Each record's members, in the order both writers give them.
template <class Sink>
void members(Sink& s, const VariableMode& v) {
  s.member("id", v.id);
  s.member("name", v.name);
}

template <class Sink>
void members(Sink& s, const VariableCollection& v) {
  s.member("id", v.id);
  s.member("name", v.name);
  s.member("modes", v.modes);
  s.member("default_mode", v.default_mode);
  s.member("variables", v.variables);
  s.member("key", v.key);
  if (v.source_library_key) s.member("source_library_key", *v.source_library_key);
}

template <class Sink>
void members(Sink& s, const NodeVariables& v) {
  s.member("bindings", v.bindings);
  s.member("modes", v.modes);
}

void write_text(TextWriter& w, const VariableMode& v) {
  json_io::write_record(w, v);
}

void write_text(TextWriter& w, const VariableCollection& v) {
  json_io::write_record(w, v);
}

void write_text(TextWriter& w, VariableKind v) {
  w.string(kVariableKindNames[static_cast<int>(v)]);
}

void write_text(TextWriter& w, const VariableValue& v) {
  json_io::write_variant(w, kVariableValueNames[v.index()], [&] {
    if (const auto* alias = std::get_if<Alias>(&v)) {
      w.string(alias->id);
    } else {
      std::visit(
          [&](const auto& x) {
            if constexpr (!std::is_same_v<std::decay_t<decltype(x)>, Alias>) write_text(w, x);
          },
          v);
    }
  });
}

void write_text(TextWriter& w, const Variable& v) {
  w.begin_object();
  json_io::write_member(w, "id", v.id);
  json_io::write_member(w, "name", v.name);
  json_io::write_member(w, "collection", v.collection);
  json_io::write_member(w, "kind", v.kind);
  json_io::write_member(w, "values", v.values);
  json_io::write_member(w, "description", v.description);
  json_io::write_member(w, "scopes", v.scopes);
  json_io::write_member(w, "hidden_from_publishing", v.hidden_from_publishing);
  json_io::write_member(w, "key", v.key);
  if (!v.code_syntax.empty()) {
    w.key("code_syntax");
    w.begin_object();
    for (const auto& [platform, text] : v.code_syntax) {
      json_io::write_member(w, kPlatformNames[static_cast<int>(platform)], text);
    }
    w.end_object();
  }
  w.end_object();
}

void write_text(TextWriter& w, const NodeVariables& v) {
  json_io::write_record(w, v);
}

Value to_tree(const VariableMode& v) {
  return json_io::record_tree(v);
}

Value to_tree(const VariableCollection& v) {
  return json_io::record_tree(v);
}

Value to_tree(VariableKind v) {
  return Value(kVariableKindNames[static_cast<int>(v)]);
}

Value to_tree(const VariableValue& v) {
  Value data;
  if (const auto* alias = std::get_if<Alias>(&v)) {
    data = to_tree(alias->id);
  } else {
    std::visit(
        [&](const auto& x) {
          if constexpr (!std::is_same_v<std::decay_t<decltype(x)>, Alias>) data = to_tree(x);
        },
        v);
  }
  return json_io::tree_variant(kVariableValueNames[v.index()], std::move(data));
}

Value to_tree(const Variable& v) {
  Value o = Value::object();
  o["id"] = to_tree(v.id);
  o["name"] = to_tree(v.name);
  o["collection"] = to_tree(v.collection);
  o["kind"] = to_tree(v.kind);
  o["values"] = to_tree(v.values);
  o["description"] = to_tree(v.description);
  o["scopes"] = to_tree(v.scopes);
  o["hidden_from_publishing"] = v.hidden_from_publishing;
  o["key"] = to_tree(v.key);
  if (!v.code_syntax.empty()) {
    Value syntax = Value::object();
    for (const auto& [platform, text] : v.code_syntax) {
      syntax[std::string(kPlatformNames[static_cast<int>(platform)])] = to_tree(text);
    }
    o["code_syntax"] = std::move(syntax);
  }
  return o;
}

Value to_tree(const NodeVariables& v) {
  return json_io::record_tree(v);
}

}  // namespace quadrel_doc::variables
