// JSON readers and writers of the value records that other records nest: paints, effects, text
// records, export rows, vector networks, JSON values, board styles and elements.
#pragma once

#include "json_util.hpp"
#include "tessary_core/board_style.hpp"
#include "tessary_core/canvas_element.hpp"
#include "tessary_core/export_row.hpp"
#include "tessary_core/json_value.hpp"
#include "tessary_core/paint.hpp"
#include "tessary_core/text_records.hpp"
#include "tessary_core/vector_net.hpp"

namespace tessary_core::detail {

Paint readPaint(const Json& v);
LayerEffect readEffect(const Json& v);
void write(TextWriter& w, const Paint& p);
void write(TextWriter& w, const LayerEffect& e);

LineHeight readLineHeight(const Json& v);
TextStyle readTextStyle(const Json& v);
TextRun readTextRun(const Json& v);
ListRange readListRange(const Json& v);
ParagraphProps readParagraph(const Json& v);
TextStyleDef readTextStyleDef(const Json& v);
void write(TextWriter& w, const LineHeight& h);
void write(TextWriter& w, const TextStyle& s);
void write(TextWriter& w, const TextRun& r);
void write(TextWriter& w, const ListRange& r);
void write(TextWriter& w, const ParagraphProps& p);
void write(TextWriter& w, const TextStyleDef& d);

ExportRow readExportRow(const Json& v);
void write(TextWriter& w, const ExportRow& r);

VectorNet readVectorNet(const Json& v);
void write(TextWriter& w, const VectorNet& n);

JSONValue readJsonValue(const Json& v);
void write(TextWriter& w, const JSONValue& v);

BoardStyle readBoardStyle(const Json& v);
void write(TextWriter& w, const BoardStyle& s);

CanvasElement readElement(const Json& v);
void write(TextWriter& w, const CanvasElement& e);

}  // namespace tessary_core::detail
