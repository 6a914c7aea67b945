// Prototype records of the document model: a node's prototype properties (reactions with their
// triggers, actions and transitions, scroll overflow, fixed children, video fills) and the
// document's flows, with the expression trees that actions carry. The node and document records
// hold them; they are read, written, copied and compared, and nothing in the system plays them.
//
// Tagged choices whose variants carry no recursion are std::variant aliases whose alternatives
// are in declared order; the recursive ones (`Action`, `expr::Expression`) wrap their variant in
// a struct. Deep copy is the value copy.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "quadrel_doc/geom.hpp"
#include "quadrel_doc/node_id.hpp"
#include "quadrel_doc/paint.hpp"

namespace quadrel_doc::json_io {
class TextWriter;
}

namespace quadrel_doc::prototype {

// ---- expressions ----------------------------------------------------------------------------

namespace expr {

// An owned value on the heap that copies deeply and compares by the value it holds, so that a
// record can contain itself. A moved-from box reads as a default value.
template <class T>
class Box {
 public:
  Box() : p_(std::make_unique<T>()) {}
  Box(T value) : p_(std::make_unique<T>(std::move(value))) {}  // NOLINT: implicit by design
  Box(const Box& o) : p_(std::make_unique<T>(*o)) {}
  Box(Box&&) noexcept = default;
  Box& operator=(const Box& o) {
    if (this != &o) p_ = std::make_unique<T>(*o);
    return *this;
  }
  Box& operator=(Box&&) noexcept = default;
  ~Box() = default;

  T& operator*() {
    if (!p_) p_ = std::make_unique<T>();
    return *p_;
  }
  const T& operator*() const { return p_ ? *p_ : empty(); }
  T* operator->() { return &**this; }
  const T* operator->() const { return &**this; }

  friend bool operator==(const Box& l, const Box& r) { return *l == *r; }

 private:
  static const T& empty() {
    static const T value{};
    return value;
  }

  std::unique_ptr<T> p_;
};

struct Expression;

enum class UnaryOp { Not, Neg };
enum class BinaryOp { Add, Sub, Mul, Div, Rem, Eq, Ne, Lt, Le, Gt, Ge, And, Or };

// Variants in order: Number, String, Boolean, Color.
struct ExprValue {
  std::variant<double, std::string, bool, paint::Color> value;
  friend bool operator==(const ExprValue&, const ExprValue&) = default;
};

struct Literal {
  ExprValue value;
  friend bool operator==(const Literal&, const Literal&) = default;
};
// A reference to a document variable, by the text stored.
struct Variable {
  std::string name;
  friend bool operator==(const Variable&, const Variable&) = default;
};
struct Unary {
  UnaryOp op = UnaryOp::Not;
  Box<Expression> arg;
  friend bool operator==(const Unary&, const Unary&) = default;
};
struct Binary {
  BinaryOp op = BinaryOp::Add;
  Box<Expression> lhs;
  Box<Expression> rhs;
  friend bool operator==(const Binary&, const Binary&) = default;
};
struct Ternary {
  Box<Expression> cond;
  Box<Expression> then;
  Box<Expression> otherwise;
  friend bool operator==(const Ternary&, const Ternary&) = default;
};

struct Expression {
  std::variant<Literal, Variable, Unary, Binary, Ternary> value;
  friend bool operator==(const Expression&, const Expression&) = default;
};

void read_into(const nlohmann::json& v, UnaryOp& out);
void read_into(const nlohmann::json& v, BinaryOp& out);
void read_into(const nlohmann::json& v, ExprValue& out);
void read_into(const nlohmann::json& v, Expression& out);
void write_text(json_io::TextWriter& w, UnaryOp v);
void write_text(json_io::TextWriter& w, BinaryOp v);
void write_text(json_io::TextWriter& w, const ExprValue& v);
void write_text(json_io::TextWriter& w, const Expression& v);
nlohmann::json to_tree(UnaryOp v);
nlohmann::json to_tree(BinaryOp v);
nlohmann::json to_tree(const ExprValue& v);
nlohmann::json to_tree(const Expression& v);

}  // namespace expr

// ---- transitions ----------------------------------------------------------------------------

enum class Direction { Left, Right, Top, Bottom };

struct Dissolve {
  friend bool operator==(Dissolve, Dissolve) = default;
};
struct SmartAnimate {
  friend bool operator==(SmartAnimate, SmartAnimate) = default;
};
struct MoveIn {
  Direction direction = Direction::Left;
  friend bool operator==(MoveIn, MoveIn) = default;
};
struct MoveOut {
  Direction direction = Direction::Left;
  friend bool operator==(MoveOut, MoveOut) = default;
};
struct Push {
  Direction direction = Direction::Left;
  friend bool operator==(Push, Push) = default;
};
struct SlideIn {
  Direction direction = Direction::Left;
  friend bool operator==(SlideIn, SlideIn) = default;
};
struct SlideOut {
  Direction direction = Direction::Left;
  friend bool operator==(SlideOut, SlideOut) = default;
};
using TransitionKind =
    std::variant<Dissolve, SmartAnimate, MoveIn, MoveOut, Push, SlideIn, SlideOut>;

struct Linear {
  friend bool operator==(Linear, Linear) = default;
};
struct EaseIn {
  friend bool operator==(EaseIn, EaseIn) = default;
};
struct EaseOut {
  friend bool operator==(EaseOut, EaseOut) = default;
};
struct EaseInOut {
  friend bool operator==(EaseInOut, EaseInOut) = default;
};
struct EaseInBack {
  friend bool operator==(EaseInBack, EaseInBack) = default;
};
struct EaseOutBack {
  friend bool operator==(EaseOutBack, EaseOutBack) = default;
};
struct EaseInOutBack {
  friend bool operator==(EaseInOutBack, EaseInOutBack) = default;
};
// The control values of a cubic timing curve, in the order given.
struct Bezier {
  std::array<float, 4> values{};
  friend bool operator==(const Bezier&, const Bezier&) = default;
};
struct Spring {
  float mass = 0;
  float stiffness = 0;
  float damping = 0;
  friend bool operator==(const Spring&, const Spring&) = default;
};
using Easing = std::variant<Linear, EaseIn, EaseOut, EaseInOut, EaseInBack, EaseOutBack,
                            EaseInOutBack, Bezier, Spring>;

struct Transition {
  TransitionKind kind;
  Easing easing;
  std::uint32_t duration_ms = 0;
  friend bool operator==(const Transition&, const Transition&) = default;
};

// ---- triggers -------------------------------------------------------------------------------

enum class GamepadDevice { Xbox, PlayStation, SwitchPro, Generic };

struct OnClick {
  friend bool operator==(OnClick, OnClick) = default;
};
struct OnDrag {
  friend bool operator==(OnDrag, OnDrag) = default;
};
struct WhileHovering {
  friend bool operator==(WhileHovering, WhileHovering) = default;
};
struct WhilePressing {
  friend bool operator==(WhilePressing, WhilePressing) = default;
};
struct MouseEnter {
  std::uint32_t delay_ms = 0;
  friend bool operator==(MouseEnter, MouseEnter) = default;
};
struct MouseLeave {
  std::uint32_t delay_ms = 0;
  friend bool operator==(MouseLeave, MouseLeave) = default;
};
struct MouseDown {
  std::uint32_t delay_ms = 0;
  friend bool operator==(MouseDown, MouseDown) = default;
};
struct MouseUp {
  std::uint32_t delay_ms = 0;
  friend bool operator==(MouseUp, MouseUp) = default;
};
struct AfterDelay {
  std::uint32_t delay_ms = 0;
  friend bool operator==(AfterDelay, AfterDelay) = default;
};
struct KeyPress {
  std::string keys;
  friend bool operator==(const KeyPress&, const KeyPress&) = default;
};
struct GamepadPress {
  GamepadDevice device = GamepadDevice::Xbox;
  std::string buttons;
  friend bool operator==(const GamepadPress&, const GamepadPress&) = default;
};
using Trigger = std::variant<OnClick, OnDrag, WhileHovering, WhilePressing, MouseEnter, MouseLeave,
                             MouseDown, MouseUp, AfterDelay, KeyPress, GamepadPress>;

// ---- actions --------------------------------------------------------------------------------

enum class OverlayPosition {
  Center,
  TopLeft,
  TopCenter,
  TopRight,
  BottomLeft,
  BottomCenter,
  BottomRight,
  Manual
};

struct Play {
  friend bool operator==(Play, Play) = default;
};
struct Pause {
  friend bool operator==(Pause, Pause) = default;
};
struct TogglePlay {
  friend bool operator==(TogglePlay, TogglePlay) = default;
};
struct Mute {
  friend bool operator==(Mute, Mute) = default;
};
struct Unmute {
  friend bool operator==(Unmute, Unmute) = default;
};
struct ToggleMute {
  friend bool operator==(ToggleMute, ToggleMute) = default;
};
struct SkipBy {
  float amount = 0;
  friend bool operator==(SkipBy, SkipBy) = default;
};
struct SeekTo {
  float position = 0;
  friend bool operator==(SeekTo, SeekTo) = default;
};
struct SetLoop {
  bool enabled = false;
  friend bool operator==(SetLoop, SetLoop) = default;
};
using MediaOp =
    std::variant<Play, Pause, TogglePlay, Mute, Unmute, ToggleMute, SkipBy, SeekTo, SetLoop>;

struct Action;

struct Navigate {
  NodeId dest;
  bool preserve_scroll = false;
  friend bool operator==(const Navigate&, const Navigate&) = default;
};
struct OpenOverlay {
  NodeId dest;
  OverlayPosition position = OverlayPosition::Center;
  geom::Vec2 offset;
  bool close_on_click_outside = false;
  std::optional<paint::Color> background;
  friend bool operator==(const OpenOverlay&, const OpenOverlay&) = default;
};
struct SwapOverlay {
  NodeId dest;
  friend bool operator==(const SwapOverlay&, const SwapOverlay&) = default;
};
struct CloseOverlay {
  friend bool operator==(CloseOverlay, CloseOverlay) = default;
};
struct Back {
  friend bool operator==(Back, Back) = default;
};
struct ScrollTo {
  NodeId dest;
  geom::Vec2 offset;
  friend bool operator==(const ScrollTo&, const ScrollTo&) = default;
};
struct OpenUrl {
  std::string url;
  bool new_tab = false;
  friend bool operator==(const OpenUrl&, const OpenUrl&) = default;
};
struct ChangeTo {
  NodeId dest;
  friend bool operator==(const ChangeTo&, const ChangeTo&) = default;
};
struct SetVariable {
  std::string variable;
  expr::Expression value;
  friend bool operator==(const SetVariable&, const SetVariable&) = default;
};
struct SetVariableMode {
  std::string collection;
  std::string mode;
  friend bool operator==(const SetVariableMode&, const SetVariableMode&) = default;
};
// One branch of a conditional: its actions run when the condition holds. JSON [condition, actions].
struct Branch {
  expr::Expression condition;
  std::vector<Action> actions;
  friend bool operator==(const Branch& l, const Branch& r);
};
struct Conditional {
  std::vector<Branch> branches;
  std::vector<Action> otherwise;
  friend bool operator==(const Conditional& l, const Conditional& r);
};
struct MediaControl {
  NodeId dest;
  MediaOp op;
  friend bool operator==(const MediaControl&, const MediaControl&) = default;
};

struct Action {
  std::variant<Navigate, OpenOverlay, SwapOverlay, CloseOverlay, Back, ScrollTo, OpenUrl, ChangeTo,
               SetVariable, SetVariableMode, Conditional, MediaControl>
      value;
  friend bool operator==(const Action& l, const Action& r) { return l.value == r.value; }
};

// ---- prototype properties, reactions, flows -------------------------------------------------

enum class Overflow { None, Horizontal, Vertical, Both };

// How a video in one of the node's paints plays; `paint` indexes the node's paint list.
struct VideoFill {
  std::uint64_t paint = 0;
  std::string source;
  bool autoplay = false;
  bool loop = false;
  bool muted = false;
  friend bool operator==(const VideoFill&, const VideoFill&) = default;
};

struct Reaction {
  Trigger trigger;
  std::vector<Action> actions;
  std::optional<Transition> transition;
  friend bool operator==(const Reaction&, const Reaction&) = default;
};

struct PrototypeProps {
  std::vector<Reaction> reactions;
  Overflow overflow = Overflow::None;
  std::vector<NodeId> fixed_children;
  std::vector<VideoFill> videos;

  // True for the value a new node starts with: no reaction, fixed child or video, overflow
  // None. The node writer leaves "prototype" out then.
  bool is_empty() const;

  friend bool operator==(const PrototypeProps&, const PrototypeProps&) = default;
};

struct Flow {
  std::string name;
  NodeId page;
  NodeId start;
  std::string description;
  friend bool operator==(const Flow&, const Flow&) = default;
};

// JSON (conventions in json_io.hpp). Variants without data are bare names; `Reaction` always
// writes "transition" and `OpenOverlay` always writes "background", null when absent.
void read_into(const nlohmann::json& v, Direction& out);
void read_into(const nlohmann::json& v, TransitionKind& out);
void read_into(const nlohmann::json& v, Easing& out);
void read_into(const nlohmann::json& v, Transition& out);
void read_into(const nlohmann::json& v, GamepadDevice& out);
void read_into(const nlohmann::json& v, Trigger& out);
void read_into(const nlohmann::json& v, OverlayPosition& out);
void read_into(const nlohmann::json& v, MediaOp& out);
void read_into(const nlohmann::json& v, Branch& out);
void read_into(const nlohmann::json& v, Action& out);
void read_into(const nlohmann::json& v, Overflow& out);
void read_into(const nlohmann::json& v, VideoFill& out);
void read_into(const nlohmann::json& v, Reaction& out);
void read_into(const nlohmann::json& v, PrototypeProps& out);
void read_into(const nlohmann::json& v, Flow& out);

void write_text(json_io::TextWriter& w, Direction v);
void write_text(json_io::TextWriter& w, const TransitionKind& v);
void write_text(json_io::TextWriter& w, const Easing& v);
void write_text(json_io::TextWriter& w, const Transition& v);
void write_text(json_io::TextWriter& w, GamepadDevice v);
void write_text(json_io::TextWriter& w, const Trigger& v);
void write_text(json_io::TextWriter& w, OverlayPosition v);
void write_text(json_io::TextWriter& w, const MediaOp& v);
void write_text(json_io::TextWriter& w, const Branch& v);
void write_text(json_io::TextWriter& w, const Action& v);
void write_text(json_io::TextWriter& w, Overflow v);
void write_text(json_io::TextWriter& w, const VideoFill& v);
void write_text(json_io::TextWriter& w, const Reaction& v);
void write_text(json_io::TextWriter& w, const PrototypeProps& v);
void write_text(json_io::TextWriter& w, const Flow& v);

nlohmann::json to_tree(Direction v);
nlohmann::json to_tree(const TransitionKind& v);
nlohmann::json to_tree(const Easing& v);
nlohmann::json to_tree(const Transition& v);
nlohmann::json to_tree(GamepadDevice v);
nlohmann::json to_tree(const Trigger& v);
nlohmann::json to_tree(OverlayPosition v);
nlohmann::json to_tree(const MediaOp& v);
nlohmann::json to_tree(const Branch& v);
nlohmann::json to_tree(const Action& v);
nlohmann::json to_tree(Overflow v);
nlohmann::json to_tree(const VideoFill& v);
nlohmann::json to_tree(const Reaction& v);
nlohmann::json to_tree(const PrototypeProps& v);
nlohmann::json to_tree(const Flow& v);

}  // namespace quadrel_doc::prototype
