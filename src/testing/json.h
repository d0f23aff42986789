#pragma once

#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace truvo::testing {

// A parsed JSON value, for reading back what a command printed. Strings keep \u00NN
// escapes as the byte NN (larger code points as UTF-8).
struct Json {
  using Object = std::map<std::string, Json>;
  using Array = std::vector<Json>;
  std::variant<std::nullptr_t, bool, double, std::string, Array, Object> value;

  bool IsNull() const { return std::holds_alternative<std::nullptr_t>(value); }
  const std::string& Str() const { return std::get<std::string>(value); }
  double Num() const { return std::get<double>(value); }
  const Array& Arr() const { return std::get<Array>(value); }
  const Object& Obj() const { return std::get<Object>(value); }
  // The member `name` of an object; throws when there is none.
  const Json& operator[](const std::string& name) const { return Obj().at(name); }
};

// Throws std::runtime_error on anything that is not one whole JSON text.
Json ParseJson(std::string_view text);

}  // namespace truvo::testing
