#include "quadrel_doc/prototype.hpp"

#include <limits>
#include <type_traits>

#include "quadrel_doc/json_io.hpp"

namespace quadrel_doc::prototype {

using json_io::read_into;
using json_io::TextWriter;
using json_io::to_tree;
using json_io::Value;
using json_io::write_text;

bool PrototypeProps::is_empty() const {
  return reactions.empty() && overflow == Overflow::None && fixed_children.empty() &&
         videos.empty();
}

bool operator==(const Branch& l, const Branch& r) {
  return l.condition == r.condition && l.actions == r.actions;
}

bool operator==(const Conditional& l, const Conditional& r) {
  return l.branches == r.branches && l.otherwise == r.otherwise;
}

namespace {

// ---- tagged choices -------------------------------------------------------------------------
//
// Every choice is a std::variant whose alternatives are in declared order, so a variant's index
// is its position in the names table. Empty alternatives are the variants without data; the
// others read, write and build their data through `read_payload`, `write_payload` and
// `tree_payload`, declared per alternative below.

template <class V, std::size_t... I>
void emplace_index(V& v, std::size_t index, std::index_sequence<I...>) {
  ((index == I ? (void)v.template emplace<I>() : (void)0), ...);
}

template <class A>
constexpr bool kUnit = std::is_empty_v<A>;

// Expressions and actions hold themselves. Text is parsed at most 128 levels deep, which keeps
// their readers shallow; this bound does the same for value trees built without that parser.
constexpr int kMaxNesting = 128;
thread_local int g_nesting = 0;

class NestingGuard {
 public:
  NestingGuard() {
    if (++g_nesting > kMaxNesting) {
      --g_nesting;
      json_io::fail("recursion limit exceeded");
    }
  }
  ~NestingGuard() { --g_nesting; }
  NestingGuard(const NestingGuard&) = delete;
  NestingGuard& operator=(const NestingGuard&) = delete;
};

constexpr std::string_view kDirectionNames[] = {"Left", "Right", "Top", "Bottom"};
constexpr std::string_view kTransitionKindNames[] = {
    "Dissolve", "SmartAnimate", "MoveIn", "MoveOut", "Push", "SlideIn", "SlideOut"};
constexpr std::string_view kEasingNames[] = {"Linear",        "EaseIn",     "EaseOut",
                                             "EaseInOut",     "EaseInBack", "EaseOutBack",
                                             "EaseInOutBack", "Bezier",     "Spring"};
constexpr std::string_view kGamepadDeviceNames[] = {"Xbox", "PlayStation", "SwitchPro", "Generic"};
constexpr std::string_view kTriggerNames[] = {
    "OnClick",   "OnDrag",  "WhileHovering", "WhilePressing", "MouseEnter",  "MouseLeave",
    "MouseDown", "MouseUp", "AfterDelay",    "KeyPress",      "GamepadPress"};
constexpr std::string_view kOverlayPositionNames[] = {"Center",      "TopLeft",    "TopCenter",
                                                      "TopRight",    "BottomLeft", "BottomCenter",
                                                      "BottomRight", "Manual"};
constexpr std::string_view kMediaOpNames[] = {
    "Play", "Pause", "TogglePlay", "Mute", "Unmute", "ToggleMute", "SkipBy", "SeekTo", "SetLoop"};
constexpr std::string_view kActionNames[] = {
    "Navigate", "OpenOverlay", "SwapOverlay", "CloseOverlay",    "Back",        "ScrollTo",
    "OpenUrl",  "ChangeTo",    "SetVariable", "SetVariableMode", "Conditional", "MediaControl"};
constexpr std::string_view kOverflowNames[] = {"None", "Horizontal", "Vertical", "Both"};

// Variants whose data is one unnamed value: {"Name": value}.
template <class A>
concept Directional = requires(A a) {
  a.direction;
};

template <Directional A>
void read_payload(const json_io::Variant& var, A& a) {
  read_into(json_io::expect_newtype(var), a.direction);
}
template <Directional A>
void write_payload(TextWriter& w, const A& a) {
  write_text(w, a.direction);
}
template <Directional A>
Value tree_payload(const A& a) {
  return to_tree(a.direction);
}

void read_payload(const json_io::Variant& var, Bezier& a) {
  read_into(json_io::expect_newtype(var), a.values);
}
void write_payload(TextWriter& w, const Bezier& a) {
  write_text(w, a.values);
}
Value tree_payload(const Bezier& a) {
  return to_tree(a.values);
}

void read_payload(const json_io::Variant& var, SkipBy& a) {
  a.amount = json_io::read_f32(json_io::expect_newtype(var));
}
void write_payload(TextWriter& w, const SkipBy& a) {
  w.f32(a.amount);
}
Value tree_payload(const SkipBy& a) {
  return json_io::tree_f32(a.amount);
}

void read_payload(const json_io::Variant& var, SeekTo& a) {
  a.position = json_io::read_f32(json_io::expect_newtype(var));
}
void write_payload(TextWriter& w, const SeekTo& a) {
  w.f32(a.position);
}
Value tree_payload(const SeekTo& a) {
  return json_io::tree_f32(a.position);
}

void read_payload(const json_io::Variant& var, SetLoop& a) {
  a.enabled = json_io::read_bool(json_io::expect_newtype(var));
}
void write_payload(TextWriter& w, const SetLoop& a) {
  w.boolean(a.enabled);
}
Value tree_payload(const SetLoop& a) {
  return Value(a.enabled);
}

// Variants with named fields: {"Name": {fields}}, read only from the object.
template <class A, std::size_t N>
void read_fields(const json_io::Variant& var, const json_io::Field<A> (&fields)[N], A& a) {
  json_io::read_struct(json_io::expect_struct(var), "variant", fields, a);
}

constexpr json_io::Field<Spring> kSpringFields[] = {
    json_io::field<&Spring::mass>("mass"),
    json_io::field<&Spring::stiffness>("stiffness"),
    json_io::field<&Spring::damping>("damping"),
};
void read_payload(const json_io::Variant& var, Spring& a) {
  read_fields(var, kSpringFields, a);
}
void write_payload(TextWriter& w, const Spring& a) {
  w.begin_object();
  json_io::write_member(w, "mass", a.mass);
  json_io::write_member(w, "stiffness", a.stiffness);
  json_io::write_member(w, "damping", a.damping);
  w.end_object();
}
Value tree_payload(const Spring& a) {
  return Value::object({{"mass", json_io::tree_f32(a.mass)},
                        {"stiffness", json_io::tree_f32(a.stiffness)},
                        {"damping", json_io::tree_f32(a.damping)}});
}

template <class A>
concept Delayed = requires(A a) {
  a.delay_ms;
};

template <Delayed A>
void read_payload(const json_io::Variant& var, A& a) {
  static constexpr json_io::Field<A> kFields[] = {json_io::field<&A::delay_ms>("delay_ms")};
  read_fields(var, kFields, a);
}
template <Delayed A>
void write_payload(TextWriter& w, const A& a) {
  w.begin_object();
  json_io::write_member(w, "delay_ms", a.delay_ms);
  w.end_object();
}
template <Delayed A>
Value tree_payload(const A& a) {
  return Value::object({{"delay_ms", a.delay_ms}});
}

constexpr json_io::Field<KeyPress> kKeyPressFields[] = {json_io::field<&KeyPress::keys>("keys")};
void read_payload(const json_io::Variant& var, KeyPress& a) {
  read_fields(var, kKeyPressFields, a);
}
void write_payload(TextWriter& w, const KeyPress& a) {
  w.begin_object();
  json_io::write_member(w, "keys", a.keys);
  w.end_object();
}
Value tree_payload(const KeyPress& a) {
  return Value::object({{"keys", to_tree(a.keys)}});
}

constexpr json_io::Field<GamepadPress> kGamepadPressFields[] = {
    json_io::field<&GamepadPress::device>("device"),
    json_io::field<&GamepadPress::buttons>("buttons"),
};
void read_payload(const json_io::Variant& var, GamepadPress& a) {
  read_fields(var, kGamepadPressFields, a);
}
void write_payload(TextWriter& w, const GamepadPress& a) {
  w.begin_object();
  json_io::write_member(w, "device", a.device);
  json_io::write_member(w, "buttons", a.buttons);
  w.end_object();
}
Value tree_payload(const GamepadPress& a) {
  return Value::object({{"device", to_tree(a.device)}, {"buttons", to_tree(a.buttons)}});
}

// ---- action payloads ----

constexpr json_io::Field<Navigate> kNavigateFields[] = {
    json_io::field<&Navigate::dest>("dest"),
    json_io::field<&Navigate::preserve_scroll>("preserve_scroll"),
};
void read_payload(const json_io::Variant& var, Navigate& a) {
  read_fields(var, kNavigateFields, a);
}
void write_payload(TextWriter& w, const Navigate& a) {
  w.begin_object();
  json_io::write_member(w, "dest", a.dest);
  json_io::write_member(w, "preserve_scroll", a.preserve_scroll);
  w.end_object();
}
Value tree_payload(const Navigate& a) {
  return Value::object({{"dest", to_tree(a.dest)}, {"preserve_scroll", a.preserve_scroll}});
}

constexpr json_io::Field<OpenOverlay> kOpenOverlayFields[] = {
    json_io::field<&OpenOverlay::dest>("dest"),
    json_io::field<&OpenOverlay::position>("position"),
    json_io::field<&OpenOverlay::offset>("offset"),
    json_io::field<&OpenOverlay::close_on_click_outside>("close_on_click_outside"),
    json_io::field<&OpenOverlay::background>("background", json_io::Optional),
};
void read_payload(const json_io::Variant& var, OpenOverlay& a) {
  read_fields(var, kOpenOverlayFields, a);
}
void write_payload(TextWriter& w, const OpenOverlay& a) {
  w.begin_object();
  json_io::write_member(w, "dest", a.dest);
  json_io::write_member(w, "position", a.position);
  json_io::write_member(w, "offset", a.offset);
  json_io::write_member(w, "close_on_click_outside", a.close_on_click_outside);
  json_io::write_member(w, "background", a.background);
  w.end_object();
}
Value tree_payload(const OpenOverlay& a) {
  Value o = Value::object();
  o["dest"] = to_tree(a.dest);
  o["position"] = to_tree(a.position);
  o["offset"] = to_tree(a.offset);
  o["close_on_click_outside"] = a.close_on_click_outside;
  o["background"] = to_tree(a.background);
  return o;
}

// SwapOverlay and ChangeTo: only a destination.
template <class A>
concept DestOnly = std::same_as<A, SwapOverlay> || std::same_as<A, ChangeTo>;

template <DestOnly A>
void read_payload(const json_io::Variant& var, A& a) {
  static constexpr json_io::Field<A> kFields[] = {json_io::field<&A::dest>("dest")};
  read_fields(var, kFields, a);
}
template <DestOnly A>
void write_payload(TextWriter& w, const A& a) {
  w.begin_object();
  json_io::write_member(w, "dest", a.dest);
  w.end_object();
}
template <DestOnly A>
Value tree_payload(const A& a) {
  return Value::object({{"dest", to_tree(a.dest)}});
}

constexpr json_io::Field<ScrollTo> kScrollToFields[] = {
    json_io::field<&ScrollTo::dest>("dest"),
    json_io::field<&ScrollTo::offset>("offset"),
};
void read_payload(const json_io::Variant& var, ScrollTo& a) {
  read_fields(var, kScrollToFields, a);
}
void write_payload(TextWriter& w, const ScrollTo& a) {
  w.begin_object();
  json_io::write_member(w, "dest", a.dest);
  json_io::write_member(w, "offset", a.offset);
  w.end_object();
}
Value tree_payload(const ScrollTo& a) {
  return Value::object({{"dest", to_tree(a.dest)}, {"offset", to_tree(a.offset)}});
}

constexpr json_io::Field<OpenUrl> kOpenUrlFields[] = {
    json_io::field<&OpenUrl::url>("url"),
    json_io::field<&OpenUrl::new_tab>("new_tab"),
};
void read_payload(const json_io::Variant& var, OpenUrl& a) {
  read_fields(var, kOpenUrlFields, a);
}
void write_payload(TextWriter& w, const OpenUrl& a) {
  w.begin_object();
  json_io::write_member(w, "url", a.url);
  json_io::write_member(w, "new_tab", a.new_tab);
  w.end_object();
}
Value tree_payload(const OpenUrl& a) {
  return Value::object({{"url", to_tree(a.url)}, {"new_tab", a.new_tab}});
}

constexpr json_io::Field<SetVariable> kSetVariableFields[] = {
    json_io::field<&SetVariable::variable>("variable"),
    json_io::field<&SetVariable::value>("value"),
};
void read_payload(const json_io::Variant& var, SetVariable& a) {
  read_fields(var, kSetVariableFields, a);
}
void write_payload(TextWriter& w, const SetVariable& a) {
  w.begin_object();
  json_io::write_member(w, "variable", a.variable);
  json_io::write_member(w, "value", a.value);
  w.end_object();
}
Value tree_payload(const SetVariable& a) {
  return Value::object({{"variable", to_tree(a.variable)}, {"value", to_tree(a.value)}});
}

constexpr json_io::Field<SetVariableMode> kSetVariableModeFields[] = {
    json_io::field<&SetVariableMode::collection>("collection"),
    json_io::field<&SetVariableMode::mode>("mode"),
};
void read_payload(const json_io::Variant& var, SetVariableMode& a) {
  read_fields(var, kSetVariableModeFields, a);
}
void write_payload(TextWriter& w, const SetVariableMode& a) {
  w.begin_object();
  json_io::write_member(w, "collection", a.collection);
  json_io::write_member(w, "mode", a.mode);
  w.end_object();
}
Value tree_payload(const SetVariableMode& a) {
  return Value::object({{"collection", to_tree(a.collection)}, {"mode", to_tree(a.mode)}});
}

constexpr json_io::Field<Conditional> kConditionalFields[] = {
    json_io::field<&Conditional::branches>("branches"),
    json_io::field<&Conditional::otherwise>("otherwise"),
};
void read_payload(const json_io::Variant& var, Conditional& a) {
  read_fields(var, kConditionalFields, a);
}
void write_payload(TextWriter& w, const Conditional& a) {
  w.begin_object();
  json_io::write_member(w, "branches", a.branches);
  json_io::write_member(w, "otherwise", a.otherwise);
  w.end_object();
}
Value tree_payload(const Conditional& a) {
  return Value::object({{"branches", to_tree(a.branches)}, {"otherwise", to_tree(a.otherwise)}});
}

constexpr json_io::Field<MediaControl> kMediaControlFields[] = {
    json_io::field<&MediaControl::dest>("dest"),
    json_io::field<&MediaControl::op>("op"),
};
void read_payload(const json_io::Variant& var, MediaControl& a) {
  read_fields(var, kMediaControlFields, a);
}
void write_payload(TextWriter& w, const MediaControl& a) {
  w.begin_object();
  json_io::write_member(w, "dest", a.dest);
  json_io::write_member(w, "op", a.op);
  w.end_object();
}
Value tree_payload(const MediaControl& a) {
  return Value::object({{"dest", to_tree(a.dest)}, {"op", to_tree(a.op)}});
}

// ---- the three operations on a whole choice ----

template <class V>
void read_choice(const Value& v, json_io::Names names, V& out) {
  const json_io::Variant var = json_io::read_variant(v, names);
  emplace_index(out, var.index, std::make_index_sequence<std::variant_size_v<V>>{});
  std::visit(
      [&](auto& alt) {
        if constexpr (kUnit<std::decay_t<decltype(alt)>>) {
          json_io::expect_unit(var);
        } else {
          read_payload(var, alt);
        }
      },
      out);
}

template <class V>
void write_choice(TextWriter& w, json_io::Names names, const V& v) {
  const std::string_view name = names[v.index()];
  std::visit(
      [&](const auto& alt) {
        if constexpr (kUnit<std::decay_t<decltype(alt)>>) {
          w.string(name);
        } else {
          json_io::write_variant(w, name, [&] { write_payload(w, alt); });
        }
      },
      v);
}

template <class V>
Value tree_choice(json_io::Names names, const V& v) {
  const std::string_view name = names[v.index()];
  return std::visit(
      [&](const auto& alt) {
        if constexpr (kUnit<std::decay_t<decltype(alt)>>) {
          return Value(name);
        } else {
          return json_io::tree_variant(name, tree_payload(alt));
        }
      },
      v);
}

constexpr json_io::Field<Transition> kTransitionFields[] = {
    json_io::field<&Transition::kind>("kind"),
    json_io::field<&Transition::easing>("easing"),
    json_io::field<&Transition::duration_ms>("duration_ms"),
};

constexpr json_io::Field<VideoFill> kVideoFillFields[] = {
    {"paint", json_io::Required,
     [](const Value& v, VideoFill& o) {
       o.paint = json_io::read_u64(v, "usize", std::numeric_limits<std::size_t>::max());
     }},
    json_io::field<&VideoFill::source>("source"),
    json_io::field<&VideoFill::autoplay>("autoplay"),
    json_io::field<&VideoFill::loop>("loop"),
    json_io::field<&VideoFill::muted>("muted"),
};

constexpr json_io::Field<Reaction> kReactionFields[] = {
    json_io::field<&Reaction::trigger>("trigger"),
    json_io::field<&Reaction::actions>("actions"),
    json_io::field<&Reaction::transition>("transition", json_io::Optional),
};

constexpr json_io::Field<PrototypeProps> kPrototypePropsFields[] = {
    json_io::field<&PrototypeProps::reactions>("reactions"),
    json_io::field<&PrototypeProps::overflow>("overflow"),
    json_io::field<&PrototypeProps::fixed_children>("fixed_children"),
    json_io::field<&PrototypeProps::videos>("videos", json_io::Optional),
};

constexpr json_io::Field<Flow> kFlowFields[] = {
    json_io::field<&Flow::name>("name"),
    json_io::field<&Flow::page>("page"),
    json_io::field<&Flow::start>("start"),
    json_io::field<&Flow::description>("description"),
};

}  // namespace

// ---- readers --------------------------------------------------------------------------------

void read_into(const Value& v, Direction& out) {
  out = json_io::read_enum<Direction>(v, kDirectionNames);
}
void read_into(const Value& v, TransitionKind& out) {
  read_choice(v, kTransitionKindNames, out);
}
void read_into(const Value& v, Easing& out) {
  read_choice(v, kEasingNames, out);
}
void read_into(const Value& v, Transition& out) {
  json_io::read_struct(v, "Transition", kTransitionFields, out);
}
void read_into(const Value& v, GamepadDevice& out) {
  out = json_io::read_enum<GamepadDevice>(v, kGamepadDeviceNames);
}
void read_into(const Value& v, Trigger& out) {
  read_choice(v, kTriggerNames, out);
}
void read_into(const Value& v, OverlayPosition& out) {
  out = json_io::read_enum<OverlayPosition>(v, kOverlayPositionNames);
}
void read_into(const Value& v, MediaOp& out) {
  read_choice(v, kMediaOpNames, out);
}

void read_into(const Value& v, Branch& out) {
  static constexpr std::string_view kExpected = "a tuple of size 2";
  if (!v.is_array()) json_io::invalid_type_of(v, kExpected);
  if (v.empty()) json_io::invalid_length(0, kExpected);
  read_into(v[0], out.condition);
  if (v.size() < 2) json_io::invalid_length(1, kExpected);
  read_into(v[1], out.actions);
  if (v.size() > 2) json_io::invalid_length(v.size(), "fewer elements in array");
}

void read_into(const Value& v, Action& out) {
  NestingGuard guard;
  read_choice(v, kActionNames, out.value);
}

void read_into(const Value& v, Overflow& out) {
  out = json_io::read_enum<Overflow>(v, kOverflowNames);
}
void read_into(const Value& v, VideoFill& out) {
  json_io::read_struct(v, "VideoFill", kVideoFillFields, out);
}

void read_into(const Value& v, Reaction& out) {
  json_io::read_struct(v, "Reaction", kReactionFields, out);
  // The positional form has no default for the transition: it takes exactly three values.
  if (v.is_array() && v.size() < 3) {
    json_io::invalid_length(v.size(), "struct Reaction with 3 elements");
  }
}

void read_into(const Value& v, PrototypeProps& out) {
  json_io::read_struct(v, "PrototypeProps", kPrototypePropsFields, out);
}
void read_into(const Value& v, Flow& out) {
  json_io::read_struct(v, "Flow", kFlowFields, out);
}

// Each record's members, in the order both writers give them.
template <class Sink>
void members(Sink& s, const Transition& v) {
  s.member("kind", v.kind);
  s.member("easing", v.easing);
  s.member("duration_ms", v.duration_ms);
}

template <class Sink>
void members(Sink& s, const VideoFill& v) {
  s.member("paint", v.paint);
  s.member("source", v.source);
  s.member("autoplay", v.autoplay);
  s.member("loop", v.loop);
  s.member("muted", v.muted);
}

template <class Sink>
void members(Sink& s, const Reaction& v) {
  s.member("trigger", v.trigger);
  s.member("actions", v.actions);
  s.member("transition", v.transition);
}

template <class Sink>
void members(Sink& s, const PrototypeProps& v) {
  s.member("reactions", v.reactions);
  s.member("overflow", v.overflow);
  s.member("fixed_children", v.fixed_children);
  s.member("videos", v.videos);
}

template <class Sink>
void members(Sink& s, const Flow& v) {
  s.member("name", v.name);
  s.member("page", v.page);
  s.member("start", v.start);
  s.member("description", v.description);
}

// ---- text writer ----------------------------------------------------------------------------

void write_text(TextWriter& w, Direction v) {
  w.string(kDirectionNames[static_cast<int>(v)]);
}
void write_text(TextWriter& w, const TransitionKind& v) {
  write_choice(w, kTransitionKindNames, v);
}
void write_text(TextWriter& w, const Easing& v) {
  write_choice(w, kEasingNames, v);
}
void write_text(TextWriter& w, const Transition& v) {
  json_io::write_record(w, v);
}
void write_text(TextWriter& w, GamepadDevice v) {
  w.string(kGamepadDeviceNames[static_cast<int>(v)]);
}
void write_text(TextWriter& w, const Trigger& v) {
  write_choice(w, kTriggerNames, v);
}
void write_text(TextWriter& w, OverlayPosition v) {
  w.string(kOverlayPositionNames[static_cast<int>(v)]);
}
void write_text(TextWriter& w, const MediaOp& v) {
  write_choice(w, kMediaOpNames, v);
}
void write_text(TextWriter& w, const Branch& v) {
  w.begin_array();
  write_text(w, v.condition);
  write_text(w, v.actions);
  w.end_array();
}
void write_text(TextWriter& w, const Action& v) {
  write_choice(w, kActionNames, v.value);
}
void write_text(TextWriter& w, Overflow v) {
  w.string(kOverflowNames[static_cast<int>(v)]);
}
void write_text(TextWriter& w, const VideoFill& v) {
  json_io::write_record(w, v);
}
void write_text(TextWriter& w, const Reaction& v) {
  json_io::write_record(w, v);
}
void write_text(TextWriter& w, const PrototypeProps& v) {
  json_io::write_record(w, v);
}
void write_text(TextWriter& w, const Flow& v) {
  json_io::write_record(w, v);
}

// ---- value-tree writer ----------------------------------------------------------------------

Value to_tree(Direction v) {
  return Value(kDirectionNames[static_cast<int>(v)]);
}
Value to_tree(const TransitionKind& v) {
  return tree_choice(kTransitionKindNames, v);
}
Value to_tree(const Easing& v) {
  return tree_choice(kEasingNames, v);
}
Value to_tree(const Transition& v) {
  return json_io::record_tree(v);
}
Value to_tree(GamepadDevice v) {
  return Value(kGamepadDeviceNames[static_cast<int>(v)]);
}
Value to_tree(const Trigger& v) {
  return tree_choice(kTriggerNames, v);
}
Value to_tree(OverlayPosition v) {
  return Value(kOverlayPositionNames[static_cast<int>(v)]);
}
Value to_tree(const MediaOp& v) {
  return tree_choice(kMediaOpNames, v);
}
Value to_tree(const Branch& v) {
  Value a = Value::array();
  a.push_back(to_tree(v.condition));
  a.push_back(to_tree(v.actions));
  return a;
}
Value to_tree(const Action& v) {
  return tree_choice(kActionNames, v.value);
}
Value to_tree(Overflow v) {
  return Value(kOverflowNames[static_cast<int>(v)]);
}
Value to_tree(const VideoFill& v) {
  return json_io::record_tree(v);
}
Value to_tree(const Reaction& v) {
  return json_io::record_tree(v);
}
Value to_tree(const PrototypeProps& v) {
  return json_io::record_tree(v);
}
Value to_tree(const Flow& v) {
  return json_io::record_tree(v);
}

// ---- expressions ----------------------------------------------------------------------------

namespace expr {

using json_io::read_into;
using json_io::to_tree;
using json_io::write_text;

template <class T>
void read_into(const Value& v, Box<T>& out) {
  read_into(v, *out);
}
template <class T>
void write_text(TextWriter& w, const Box<T>& b) {
  write_text(w, *b);
}
template <class T>
Value to_tree(const Box<T>& b) {
  return to_tree(*b);
}

namespace {

constexpr std::string_view kUnaryOpNames[] = {"Not", "Neg"};
constexpr std::string_view kBinaryOpNames[] = {"Add", "Sub", "Mul", "Div", "Rem", "Eq", "Ne",
                                               "Lt",  "Le",  "Gt",  "Ge",  "And", "Or"};
constexpr std::string_view kExprValueNames[] = {"Number", "String", "Boolean", "Color"};
constexpr std::string_view kExpressionNames[] = {"Literal", "Variable", "Unary", "Binary",
                                                 "Ternary"};

constexpr json_io::Field<Unary> kUnaryFields[] = {
    json_io::field<&Unary::op>("op"),
    json_io::field<&Unary::arg>("arg"),
};
constexpr json_io::Field<Binary> kBinaryFields[] = {
    json_io::field<&Binary::op>("op"),
    json_io::field<&Binary::lhs>("lhs"),
    json_io::field<&Binary::rhs>("rhs"),
};
constexpr json_io::Field<Ternary> kTernaryFields[] = {
    json_io::field<&Ternary::cond>("cond"),
    json_io::field<&Ternary::then>("then"),
    json_io::field<&Ternary::otherwise>("otherwise"),
};

}  // namespace

void read_into(const Value& v, UnaryOp& out) {
  out = json_io::read_enum<UnaryOp>(v, kUnaryOpNames);
}
void read_into(const Value& v, BinaryOp& out) {
  out = json_io::read_enum<BinaryOp>(v, kBinaryOpNames);
}

void read_into(const Value& v, ExprValue& out) {
  const json_io::Variant var = json_io::read_variant(v, kExprValueNames);
  const Value& data = json_io::expect_newtype(var);
  switch (var.index) {
    case 0:
      out.value.emplace<0>(json_io::read_f64(data));
      break;
    case 1:
      out.value.emplace<1>(json_io::read_string(data));
      break;
    case 2:
      out.value.emplace<2>(json_io::read_bool(data));
      break;
    default:
      read_into(data, out.value.emplace<3>());
      break;
  }
}

void read_into(const Value& v, Expression& out) {
  NestingGuard guard;
  const json_io::Variant var = json_io::read_variant(v, kExpressionNames);
  switch (var.index) {
    case 0:
      read_into(json_io::expect_newtype(var), out.value.emplace<Literal>().value);
      break;
    case 1:
      out.value.emplace<Variable>().name = json_io::read_string(json_io::expect_newtype(var));
      break;
    case 2:
      json_io::read_struct(json_io::expect_struct(var), "Unary", kUnaryFields,
                           out.value.emplace<Unary>());
      break;
    case 3:
      json_io::read_struct(json_io::expect_struct(var), "Binary", kBinaryFields,
                           out.value.emplace<Binary>());
      break;
    default:
      json_io::read_struct(json_io::expect_struct(var), "Ternary", kTernaryFields,
                           out.value.emplace<Ternary>());
      break;
  }
}

void write_text(TextWriter& w, UnaryOp v) {
  w.string(kUnaryOpNames[static_cast<int>(v)]);
}
void write_text(TextWriter& w, BinaryOp v) {
  w.string(kBinaryOpNames[static_cast<int>(v)]);
}

void write_text(TextWriter& w, const ExprValue& v) {
  json_io::write_variant(w, kExprValueNames[v.value.index()],
                         [&] { std::visit([&](const auto& x) { write_text(w, x); }, v.value); });
}

void write_text(TextWriter& w, const Expression& v) {
  const std::string_view name = kExpressionNames[v.value.index()];
  json_io::write_variant(w, name, [&] {
    if (const auto* lit = std::get_if<Literal>(&v.value)) {
      write_text(w, lit->value);
    } else if (const auto* var = std::get_if<Variable>(&v.value)) {
      w.string(var->name);
    } else if (const auto* un = std::get_if<Unary>(&v.value)) {
      w.begin_object();
      json_io::write_member(w, "op", un->op);
      json_io::write_member(w, "arg", un->arg);
      w.end_object();
    } else if (const auto* bin = std::get_if<Binary>(&v.value)) {
      w.begin_object();
      json_io::write_member(w, "op", bin->op);
      json_io::write_member(w, "lhs", bin->lhs);
      json_io::write_member(w, "rhs", bin->rhs);
      w.end_object();
    } else {
      const Ternary& t = std::get<Ternary>(v.value);
      w.begin_object();
      json_io::write_member(w, "cond", t.cond);
      json_io::write_member(w, "then", t.then);
      json_io::write_member(w, "otherwise", t.otherwise);
      w.end_object();
    }
  });
}

Value to_tree(UnaryOp v) {
  return Value(kUnaryOpNames[static_cast<int>(v)]);
}
Value to_tree(BinaryOp v) {
  return Value(kBinaryOpNames[static_cast<int>(v)]);
}

Value to_tree(const ExprValue& v) {
  return json_io::tree_variant(kExprValueNames[v.value.index()],
                               std::visit([](const auto& x) { return to_tree(x); }, v.value));
}

Value to_tree(const Expression& v) {
  const std::string_view name = kExpressionNames[v.value.index()];
  Value data;
  if (const auto* lit = std::get_if<Literal>(&v.value)) {
    data = to_tree(lit->value);
  } else if (const auto* var = std::get_if<Variable>(&v.value)) {
    data = to_tree(var->name);
  } else if (const auto* un = std::get_if<Unary>(&v.value)) {
    data = Value::object({{"op", to_tree(un->op)}, {"arg", to_tree(un->arg)}});
  } else if (const auto* bin = std::get_if<Binary>(&v.value)) {
    data = Value::object(
        {{"op", to_tree(bin->op)}, {"lhs", to_tree(bin->lhs)}, {"rhs", to_tree(bin->rhs)}});
  } else {
    const Ternary& t = std::get<Ternary>(v.value);
    data = Value::object({{"cond", to_tree(t.cond)},
                          {"then", to_tree(t.then)},
                          {"otherwise", to_tree(t.otherwise)}});
  }
  return json_io::tree_variant(name, std::move(data));
}

}  // namespace expr

}  // namespace quadrel_doc::prototype
