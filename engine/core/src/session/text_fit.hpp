// Moodboard labels and self-sizing texts: whether a label still sits on the swatch of its slot,
// and text boxes refitted to their text by their resize mode. The moodboards, the shared text
// styles and the resize and transform operations use them.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "zefra_core/session.hpp"

namespace zefra_core::session {

// The record's mood "slot" when it is a whole number that fits a signed 64-bit value.
std::optional<std::int64_t> mood_slot(const Json& record);

// Whether the label's point lies on a swatch rectangle of the label's slot, edges included.
bool label_inside(const std::vector<Json>& records, const Json& label);

// Refits a text node whose box follows its text; other nodes and boxes within 0.001 are left
// untouched.
void fit_text_node(Session& s, NodeId node);

// Refits the direct children of the element.
void fit_texts(Session& s, const std::string& element_id);

}  // namespace zefra_core::session
