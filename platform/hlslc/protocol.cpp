/*
 * Frames a message as one text line, a word followed by the decimal byte count of each field, then
 * the fields' bytes back to back, so fields may hold spaces, newlines or any byte. Encode writes
 * this form. Read takes the line, then exactly each field's count through a Reader's two
 * callbacks. DecodeAll runs Read over a whole string held in memory.
 */
#include "protocol.h"

#include <charconv>

namespace hlslc {
namespace {

bool ParseLength(std::string_view text, size_t& length) {
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), length);
  // The whole token must be digits, so "12x", or an empty token from a doubled or trailing space,
  // is refused, as is any length over kMaxField.
  return error == std::errc() && end == text.data() + text.size() && !text.empty() &&
         length <= kMaxField;
}

// The word and the fields' lengths of a message's first line.
bool ParseHeader(std::string_view line, std::string& word, std::vector<size_t>& lengths) {
  // A line with no space is a message with no fields.
  size_t space = line.find(' ');
  word = std::string(line.substr(0, space));
  if (word.empty()) return false;
  while (space != std::string_view::npos) {
    line.remove_prefix(space + 1);
    space = line.find(' ');
    size_t length = 0;
    if (!ParseLength(line.substr(0, space), length)) return false;
    lengths.push_back(length);
  }
  return true;
}

}  // namespace

std::string Encode(const Message& message) {
  std::string text = message.word;
  for (const std::string& field : message.fields) {
    text += ' ';
    text += std::to_string(field.size());
  }
  text += '\n';
  // For {"found", {"a.h", "xy"}} this gives "found 3 2\na.h" followed by "xy".
  for (const std::string& field : message.fields) text += field;
  return text;
}

std::optional<Message> Read(const Reader& reader) {
  std::string line;
  Message message;
  std::vector<size_t> lengths;
  if (!reader.line(line) || !ParseHeader(line, message.word, lengths)) return std::nullopt;
  for (size_t length : lengths) {
    std::string field;
    if (!reader.exact(length, field)) return std::nullopt;
    message.fields.push_back(std::move(field));
  }
  return message;
}

std::optional<std::vector<Message>> DecodeAll(std::string_view text) {
  Reader reader{[&](std::string& line) {
                  const size_t end = text.find('\n');
                  if (end == std::string_view::npos) return false;
                  line = std::string(text.substr(0, end));
                  text.remove_prefix(end + 1);
                  return true;
                },
                [&](size_t count, std::string& bytes) {
                  if (count > text.size()) return false;
                  bytes = std::string(text.substr(0, count));
                  text.remove_prefix(count);
                  return true;
                }};
  std::vector<Message> messages;
  // A message cut short anywhere fails the whole decode rather than returning the messages before
  // it.
  while (!text.empty()) {
    std::optional<Message> message = Read(reader);
    if (!message) return std::nullopt;
    messages.push_back(std::move(*message));
  }
  return messages;
}

}  // namespace hlslc
