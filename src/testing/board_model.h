// A small model of what a board's files hold, written apart from the product's readers so
// that a test or a fuzz target can hold the product to it: the fields of echotoss.log, the
// JAM areas of messages.pb, and where an append to the run log goes.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace truvo::testing {

// A field as a reader of the whole file sees it: its bytes, whether a separator, a line end
// or a closing quote ended it (rather than the end of the file), its length, and whether
// it was read past for being too long (then its text is empty).
struct ModelField {
  std::string text;
  bool ended = false;
  std::size_t length = 0;
  bool read_past = false;
  bool operator==(const ModelField&) const = default;
};

// The longest field a text can hold.
inline constexpr std::size_t kModelMaxField = 32750;

// The fields of `bytes`, read from the start; those longer than `longest` bytes are read
// past.
std::vector<ModelField> FieldsOf(std::string_view bytes, std::size_t longest = kModelMaxField);

// A JAM area of messages.pb: its echo tag and its base path, as stored.
struct ModelArea {
  std::string tag;
  std::string path;
  bool operator==(const ModelArea&) const = default;
};
// The JAM areas of a messages.pb holding `bytes`, in file order.
std::vector<ModelArea> AreasOf(std::string_view bytes);

// Where an append to a text file holding `bytes` starts writing: at the first Ctrl-Z among
// its last 256 bytes, else at its end.
std::size_t AppendPositionOf(std::string_view bytes);

// The file holding `bytes` once `text` is appended to it: written over from the append
// position on, any old bytes beyond the new text kept.
std::string Appended(std::string_view bytes, std::string_view text);

}  // namespace truvo::testing
