/*
 * Builds JSON in text_ with a stack, open_, of the containers not yet closed. Each key and value
 * first goes through BeforeValue, which uses the top of the stack to place commas, line breaks and
 * indentation. Callers must pair every Begin with its End and call Key before each member's value,
 * as nothing here checks it.
 */
#include "check/json_writer.h"

#include <cstdio>

#include "platform/dos/printable.h"

namespace truvo::check {
namespace {

constexpr std::string_view kIndent = "  ";

}  // namespace

void JsonOut::BeforeValue() {
  // The key already placed the separator, so its value follows on the same line.
  if (after_key_) {
    after_key_ = false;
    return;
  }
  if (open_.empty()) return;
  Open& open = open_.back();
  if (!open.empty) text_ += open.layout == Layout::kOnePerLine ? "," : ", ";
  open.empty = false;
  if (open.layout == Layout::kOnePerLine) {
    text_ += '\n';
    for (std::size_t i = 0; i < open_.size(); ++i) text_ += kIndent;
  }
}

void JsonOut::Begin(char bracket, Layout layout) {
  BeforeValue();
  text_ += bracket;
  open_.push_back({layout});
}

void JsonOut::End(char bracket) {
  // Copied because the pop destroys the entry; afterwards open_.size() is the depth for the
  // closing bracket.
  const Open open = open_.back();
  open_.pop_back();
  if (open.layout == Layout::kOnePerLine && !open.empty) {
    text_ += '\n';
    for (std::size_t i = 0; i < open_.size(); ++i) text_ += kIndent;
  }
  text_ += bracket;
  if (open_.empty()) text_ += '\n';
}

void JsonOut::BeginObject(Layout layout) { Begin('{', layout); }
void JsonOut::EndObject() { End('}'); }
void JsonOut::BeginArray(Layout layout) { Begin('[', layout); }
void JsonOut::EndArray() { End(']'); }

void JsonOut::Key(std::string_view name) {
  String(name);
  text_ += ": ";
  // Set after String, whose BeforeValue would otherwise take the name for a value and skip the
  // comma.
  after_key_ = true;
}

void JsonOut::String(std::string_view bytes) {
  BeforeValue();
  text_ += '"';
  for (unsigned char c : bytes) {
    if (c == '"' || c == '\\') {
      text_ += '\\';
      text_ += static_cast<char>(c);
    } else if (platform::IsPrintableAscii(c)) {
      text_ += static_cast<char>(c);
    } else {
      // Room for six characters and the terminator; c is unsigned, so byte 0xE9 gives 00E9 without
      // sign extension.
      char escape[7];
      std::snprintf(escape, sizeof escape, "\\u%04X", c);
      text_ += escape;
    }
  }
  text_ += '"';
}

void JsonOut::StringOrNull(const std::optional<std::string>& bytes) {
  if (bytes) {
    String(std::string_view(*bytes));
  } else {
    Null();
  }
}

void JsonOut::NonEmptyOrNull(std::string_view bytes) {
  if (bytes.empty()) {
    Null();
  } else {
    String(bytes);
  }
}

void JsonOut::Number(std::uint64_t n) {
  BeforeValue();
  text_ += std::to_string(n);
}

void JsonOut::Bool(bool value) {
  BeforeValue();
  text_ += value ? "true" : "false";
}

void JsonOut::Null() {
  BeforeValue();
  text_ += "null";
}

std::string JsonOut::Take() {
  std::string taken;
  // Only the text is handed over; open_ and after_key_ stay, so writing can go on inside an open
  // container.
  taken.swap(text_);
  return taken;
}

}  // namespace truvo::check
