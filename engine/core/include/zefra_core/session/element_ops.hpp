// Edits of single element records: the paint forms of fills and strokes, colour texts, the style
// step with its actions, paste style, colour taking and replacement, and the host of a link.
// Everything here works on one board element record (a JSON object) and keeps no state; the
// element operation writes the edited records back through the session's commit.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

namespace zefra_core::session::element_ops {

using Json = nlohmann::json;

// ---- record accessors ----

// The number under the key when it is a JSON number, else `def`.
double num(const Json& element, std::string_view key, double def);
// Writes the value under the key; a null value removes the key.
void put(Json& element, std::string_view key, Json value);
// The "kind" text, empty when missing or not a string.
std::string kind(const Json& element);

// ---- colour texts ----

// Upper case with exactly one leading "#"; six characters get "FF" appended.
std::string rgba(std::string_view colour);
// The alpha byte of a colour text: 255 when the normalised text has no alpha characters or they
// are not hexadecimal.
int alpha_of(std::string_view colour);
// "#RRGGBB" of the new colour with the alpha of the old one (255 without an old colour or when
// it is fully transparent); none when the new colour is shorter than "#RRGGBB".
std::optional<std::string> keep_alpha(std::string_view colour,
                                      const std::optional<std::string>& old);

// ---- paints ----

std::vector<Json> effective_fills(const Json& element);
std::vector<Json> effective_strokes(const Json& element);
// The colour of a list that is exactly one plain visible solid paint.
std::optional<std::string> plain_solid(const std::vector<Json>& paints);
// The paint's colour, or its first stop's; as stored.
std::optional<std::string> paint_swatch(const Json& paint);
void set_fills(Json& element, std::vector<Json> paints);
void set_strokes(Json& element, std::vector<Json> paints);
// Brings "fillColor" and "strokeColor" in step with "fills" and "strokes".
void sync_plain(Json& element);
// Changes the paint at `index` of the effective fills (or strokes) and stores the list again;
// nothing when there is no object paint there.
template <class Change>
void paint_at(Json& element, bool stroke, std::size_t index, Change&& change);
// Carries "cornerRadius" into every vertex of the element's vector network.
void round_points(Json& element);

// ---- steps ----

// Applies one style step to the element record.
void style_step(Json& element, const Json& step);
// Puts a copied style record onto the element.
void paste_style(Json& element, const Json& style);

// ---- colours ----

// Gives the element one colour on its fill, stroke or text, keeping the alpha it had there.
void take_colour(Json& element, std::string_view colour, std::string_view target);
// Every colour the element shows, normalised, once per use; never a transparent one.
std::vector<std::string> used_colours(const Json& element, bool dark);
// Replaces every use of one colour by another.
void replace_colour(Json& element, std::string_view from, std::string_view to);

// ---- links ----

// The host name of a link, letter case kept; none when it has none.
std::optional<std::string> host_of(std::string_view link);

// The shared work of `paint_at`.
namespace detail {
std::vector<Json> paints_for(const Json& element, bool stroke);
void store_paints(Json& element, bool stroke, std::vector<Json> paints);
bool is_object(const Json& value);
}  // namespace detail

template <class Change>
void paint_at(Json& element, bool stroke, std::size_t index, Change&& change) {
  std::vector<Json> paints = detail::paints_for(element, stroke);
  if (index >= paints.size() || !detail::is_object(paints[index])) return;
  change(paints[index]);
  detail::store_paints(element, stroke, std::move(paints));
}

}  // namespace zefra_core::session::element_ops
