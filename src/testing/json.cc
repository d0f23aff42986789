/*
 * Parses one JSON text by recursive descent, moving a single position through a view of the text.
 * ParseJson makes a parser for the one call and asks it for the whole text; the value's first
 * character picks the object, array, string, word or number branch, and objects and arrays come
 * back to the same choice for what they hold. The result owns its strings, so the text need not
 * outlive the call.
 */
#include "testing/json.h"

#include <cstdlib>
#include <stdexcept>

namespace truvo::testing {
namespace {

class Parser {
 public:
  explicit Parser(std::string_view text) : text_(text) {}

  Json Whole() {
    Json value = Value();
    Blanks();
    if (at_ != text_.size()) Fail("text after the value");
    return value;
  }

 private:
  [[noreturn]] void Fail(const std::string& why) {
    throw std::runtime_error("JSON: " + why + " at " + std::to_string(at_));
  }
  // Strings are read without this, since blanks inside them are content.
  void Blanks() {
    while (at_ < text_.size() &&
           std::string_view(" \t\r\n").find(text_[at_]) != std::string_view::npos)
      ++at_;
  }
  char Next() {
    Blanks();
    if (at_ >= text_.size()) Fail("unexpected end");
    return text_[at_];
  }
  void Expect(char c) {
    if (Next() != c) Fail(std::string("expected ") + c);
    ++at_;
  }
  // Moves on only when the word matches, so a miss leaves the position for the next try. Near the
  // end of the text the substring is shorter than the word and compares unequal.
  bool Word(std::string_view word) {
    if (text_.substr(at_, word.size()) != word) return false;
    at_ += word.size();
    return true;
  }

  Json Value() {
    char c = Next();
    if (c == '{') return Json{ObjectValue()};
    if (c == '[') return Json{ArrayValue()};
    if (c == '"') return Json{StringValue()};
    if (Word("null")) return Json{nullptr};
    if (Word("true")) return Json{true};
    if (Word("false")) return Json{false};
    // strtod needs a terminated string, which a view does not promise, hence the copy. How far it
    // read gives the step: "12,3" moves on by 2 and leaves the comma to the caller.
    const std::string head(text_.substr(at_, 64));
    char* end = nullptr;
    double number = std::strtod(head.c_str(), &end);
    const std::size_t used = static_cast<std::size_t>(end - head.c_str());
    if (used == 0) Fail("bad value");
    at_ += used;
    return Json{number};
  }

  Json::Object ObjectValue() {
    Expect('{');
    Json::Object object;
    if (Next() == '}') {
      ++at_;
      return object;
    }
    for (;;) {
      if (Next() != '"') Fail("expected a name");
      std::string name = StringValue();
      Expect(':');
      // emplace keeps the first of two members with the same name; the later value is still
      // parsed, then dropped.
      object.emplace(std::move(name), Value());
      if (Next() == '}') {
        ++at_;
        return object;
      }
      Expect(',');
    }
  }

  Json::Array ArrayValue() {
    Expect('[');
    Json::Array array;
    if (Next() == ']') {
      ++at_;
      return array;
    }
    for (;;) {
      // After a comma a value must follow, so "[1,]" fails here on the bracket.
      array.push_back(Value());
      if (Next() == ']') {
        ++at_;
        return array;
      }
      Expect(',');
    }
  }

  std::string StringValue() {
    Expect('"');
    std::string s;
    while (true) {
      if (at_ >= text_.size()) Fail("unended string");
      // Unsigned, so that bytes of 0x80 and more are not taken for control bytes below.
      unsigned char c = static_cast<unsigned char>(text_[at_++]);
      if (c == '"') return s;
      if (c < 0x20) Fail("control byte in a string");
      if (c != '\\') {
        s += static_cast<char>(c);
        continue;
      }
      if (at_ >= text_.size()) Fail("unended escape");
      char e = text_[at_++];
      switch (e) {
        case '"':
        case '\\':
        case '/':
          s += e;
          break;
        case 'b':
          s += '\b';
          break;
        case 'f':
          s += '\f';
          break;
        case 'n':
          s += '\n';
          break;
        case 'r':
          s += '\r';
          break;
        case 't':
          s += '\t';
          break;
        case 'u': {
          if (at_ + 4 > text_.size()) Fail("short \\u escape");
          unsigned long code = std::stoul(std::string(text_.substr(at_, 4)), nullptr, 16);
          at_ += 4;
          if (code < 0x100) {
            s += static_cast<char>(code);
          } else if (code < 0x800) {
            s += static_cast<char>(0xC0 | (code >> 6));
            s += static_cast<char>(0x80 | (code & 0x3F));
          } else {
            // Three bytes of UTF-8: 20AC gives E2 82 AC.
            s += static_cast<char>(0xE0 | (code >> 12));
            s += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
            s += static_cast<char>(0x80 | (code & 0x3F));
          }
          break;
        }
        default:
          Fail("bad escape");
      }
    }
  }

  std::string_view text_;
  std::size_t at_ = 0;
};

}  // namespace

Json ParseJson(std::string_view text) { return Parser(text).Whole(); }

}  // namespace truvo::testing
