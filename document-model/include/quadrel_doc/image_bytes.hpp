// The JSON form of the document's map of embedded pictures: image hash to the picture's bytes.
// The document store hands the map to `serialize` when writing and the value under "images" to
// `deserialize` when reading. The bytes are kept unchanged; nothing here looks inside them.
#pragma once

#include <cstdint>
#include <map>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "quadrel_doc/result.hpp"

namespace quadrel_doc::json_io {
class TextWriter;
}

namespace quadrel_doc::image_bytes {

using Bytes = std::vector<std::uint8_t>;
// Ordered by the keys' bytes, which is also the order the writers use.
using ImageMap = std::map<std::string, Bytes>;

// "hex:" followed by two lower-case hex digits per byte.
std::string to_hex_prefixed(std::span<const std::uint8_t> bytes);

// Hex text with or without the exact prefix "hex:", digits in either case. Fails with
// "odd-length hex image payload" or "invalid hex digit".
Result<Bytes> from_hex_str(std::string_view text);

// One picture: a hex string (as `from_hex_str`) or an array of integers 0 to 255. Throws
// json_io::ReadError, so that it composes with the other readers.
Bytes read_image_bytes(const nlohmann::json& v);

// The whole map from the value under "images"; throws json_io::ReadError on the first bad entry.
ImageMap read_images(const nlohmann::json& v);

// The map writers: an object of "hex:" texts, members in key order.
void serialize(json_io::TextWriter& w, const ImageMap& images);
nlohmann::json serialize(const ImageMap& images);

// The map reader: the whole map or the first error, never part of a map.
Result<ImageMap> deserialize(const nlohmann::json& v);

}  // namespace quadrel_doc::image_bytes
