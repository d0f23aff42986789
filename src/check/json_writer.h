#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace truvo::check {

// Writes one JSON text piece by piece into a string the caller takes from as it grows:
// objects, arrays, strings, numbers, booleans and null. A container opened with
// `one_per_line` puts each member on a line of its own, indented; others stay on one
// line. Strings are bytes, not Unicode: each byte outside printable ASCII is written as
// the code point of the same number (\u00NN), so that the bytes can be had back exactly.
class JsonOut {
 public:
  enum class Layout { kOneLine, kOnePerLine };

  void BeginObject(Layout layout = Layout::kOneLine);
  void EndObject();
  void BeginArray(Layout layout = Layout::kOneLine);
  void EndArray();
  // The name of the next member of the object open now.
  void Key(std::string_view name);

  void String(std::string_view bytes);
  void Number(std::uint64_t n);
  void Bool(bool value);
  void Null();
  // The text, or null when there is none.
  void StringOrNull(const std::optional<std::string>& bytes);
  // The text, or null when it is empty.
  void NonEmptyOrNull(std::string_view bytes);

  // A member and its value at once.
  template <typename Value>
  void Member(std::string_view name, const Value& value) {
    Key(name);
    Write(value);
  }

  // What has been written since the last Take.
  std::string Take();

 private:
  void Write(std::string_view bytes) { String(bytes); }
  void Write(const char* bytes) { String(std::string_view(bytes)); }
  void Write(const std::string& bytes) { String(std::string_view(bytes)); }
  void Write(const std::optional<std::string>& bytes) { StringOrNull(bytes); }
  void Write(std::uint64_t n) { Number(n); }
  void Write(std::uint32_t n) { Number(n); }
  void Write(bool value) { Bool(value); }
  void Write(std::nullptr_t) { Null(); }

  // Before any value: the separator and the line break its container asks for.
  void BeforeValue();
  void Begin(char bracket, Layout layout);
  void End(char bracket);

  struct Open {
    Layout layout;
    bool empty = true;
  };
  std::string text_;
  std::vector<Open> open_;
  bool after_key_ = false;
};

}  // namespace truvo::check
