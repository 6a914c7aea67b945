// JSON text of the value records one at a time, for callers and checks that handle a single
// paint, effect, network, text style or free JSON value outside an element.
#pragma once

#include <string>
#include <string_view>

#include "tessary_core/json_value.hpp"
#include "tessary_core/paint.hpp"
#include "tessary_core/result.hpp"
#include "tessary_core/text_records.hpp"
#include "tessary_core/vector_net.hpp"

namespace tessary_core {

Result<Paint> readPaint(std::string_view text);
Result<std::string> paintJson(const Paint& p);
Result<LayerEffect> readLayerEffect(std::string_view text);
Result<std::string> layerEffectJson(const LayerEffect& e);
Result<VectorNet> readVectorNet(std::string_view text);
Result<std::string> vectorNetJson(const VectorNet& n);
Result<TextStyle> readTextStyle(std::string_view text);
Result<std::string> textStyleJson(const TextStyle& s);
// Text that parses always reads as a value.
Result<JSONValue> readJsonValue(std::string_view text);
// Integral numbers below 9e15 in magnitude are written without fraction or exponent.
Result<std::string> jsonValueText(const JSONValue& v);

}  // namespace tessary_core
