// Design variables of a document: collections with their modes, variables with one value per
// mode, and a node's bindings of properties to variables with its choices of modes. The document
// holds the variables and collections in maps by id, each node holds one `NodeVariables`; the
// records here are the stored data and its JSON form, which the document and node readers use.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "quadrel_doc/paint.hpp"

namespace quadrel_doc::json_io {
class TextWriter;
}

namespace quadrel_doc::variables {

struct VariableMode {
  std::string id;
  std::string name;
  friend bool operator==(const VariableMode&, const VariableMode&) = default;
};

struct VariableCollection {
  std::string id;
  std::string name;
  std::vector<VariableMode> modes;
  std::string default_mode;
  std::vector<std::string> variables;
  std::optional<std::string> key;
  std::optional<std::string> source_library_key;
  friend bool operator==(const VariableCollection&, const VariableCollection&) = default;
};

// The declared kind only: a value of another variant is kept and resolved as it is.
enum class VariableKind { Color, Number, String, Boolean };

// The value is that of another variable, named by its id.
struct Alias {
  std::string id;
  friend bool operator==(const Alias&, const Alias&) = default;
};

// Variants in order: Color, Number, String, Boolean, Alias.
using VariableValue = std::variant<paint::Color, float, std::string, bool, Alias>;

// JSON keys "WEB", "ANDROID", "iOS", in this order.
enum class CodeSyntaxPlatform { Web, Android, Ios };

struct Variable {
  std::string id;
  std::string name;
  std::string collection;
  VariableKind kind = VariableKind::Color;
  std::map<std::string, VariableValue> values;  // by mode id
  std::string description;
  std::vector<std::string> scopes;
  bool hidden_from_publishing = false;
  std::optional<std::string> key;
  std::map<CodeSyntaxPlatform, std::string> code_syntax;
  friend bool operator==(const Variable&, const Variable&) = default;
};

struct NodeVariables {
  std::map<std::string, std::string> bindings;  // property name -> variable id
  std::map<std::string, std::string> modes;     // collection id -> mode id

  // Both maps empty: the node writer leaves "variables" out then.
  bool is_empty() const { return bindings.empty() && modes.empty(); }

  friend bool operator==(const NodeVariables&, const NodeVariables&) = default;
};

// JSON (conventions in json_io.hpp). A collection writes "key" as null when absent and
// "source_library_key" only when set; a variable writes "key" as null when absent and
// "code_syntax" only when not empty. A value is always a one-key object.
void read_into(const nlohmann::json& v, VariableMode& out);
void read_into(const nlohmann::json& v, VariableCollection& out);
void read_into(const nlohmann::json& v, VariableKind& out);
void read_into(const nlohmann::json& v, VariableValue& out);
void read_into(const nlohmann::json& v, Variable& out);
void read_into(const nlohmann::json& v, NodeVariables& out);
void write_text(json_io::TextWriter& w, const VariableMode& v);
void write_text(json_io::TextWriter& w, const VariableCollection& v);
void write_text(json_io::TextWriter& w, VariableKind v);
void write_text(json_io::TextWriter& w, const VariableValue& v);
void write_text(json_io::TextWriter& w, const Variable& v);
void write_text(json_io::TextWriter& w, const NodeVariables& v);
nlohmann::json to_tree(const VariableMode& v);
nlohmann::json to_tree(const VariableCollection& v);
nlohmann::json to_tree(VariableKind v);
nlohmann::json to_tree(const VariableValue& v);
nlohmann::json to_tree(const Variable& v);
nlohmann::json to_tree(const NodeVariables& v);

}  // namespace quadrel_doc::variables
