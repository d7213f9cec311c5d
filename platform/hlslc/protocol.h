// What the shader compiler helper and its callers say to each other, and the form of a cached
// compile: messages of a word and byte-exact fields. A message is one line, the word and each
// field's length ("found 21 340\n"), then the fields' bytes one after the other.
//
// A compile, from the caller:  compile VERSION STAGE ENTRY NAME PREAMBLE TEXT
// from the helper, for each #include it meets:  include LOCAL HEADER INCLUDER
//   (INCLUDER: -1 for the compiled text, else the number of the earlier include request whose
//   file includes this one), answered with  found NAME TEXT  or  missing
// and at the end:  done OK LOG PROGRAM  (OK "1" or "0"; PROGRAM empty when it failed)
#pragma once

#include "hlslcversion.h"

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace hlslc {

// Decides every compiled program together with the text: a cached program of another version
// is compiled again, and the helper refuses a caller of another version.
inline constexpr const char* kVersion = HLSLC_VERSION;

// No field of a real compile comes near this; more means a damaged stream.
constexpr size_t kMaxField = size_t{256} << 20;

struct Message {
  std::string word;
  std::vector<std::string> fields;
};

std::string Encode(const Message& message);

// The two ways a message stream is read: a line, and an exact count of bytes.
struct Reader {
  std::function<bool(std::string&)> line;
  std::function<bool(size_t, std::string&)> exact;
};

// The next message, or nothing at the stream's end or when it is not a message.
std::optional<Message> Read(const Reader& reader);

// Every message of text, or nothing when any part of it is not one.
std::optional<std::vector<Message>> DecodeAll(std::string_view text);

}  // namespace hlslc
