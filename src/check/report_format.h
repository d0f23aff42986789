#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "check/check_report.h"

namespace truvo::check {

// The version of the JSON report's layout; a change that can break a script raises it.
inline constexpr int kJsonFormat = 4;

// Where a report goes, piece by piece.
using ReportOutput = std::function<void(std::string_view)>;

// Writes a report as the run goes: the head once the board is known (when the areas have
// been read, or when the run ended before), each listed tag as it is exported, and the
// tail when the run is over. So the report needs no more memory than the run itself.
class ReportWriter {
 public:
  virtual ~ReportWriter() = default;
  virtual void Head(const CheckReport& report) = 0;
  virtual void Tag(const CheckReport& report, const TossTag& tag) = 0;
  virtual void Tail(const CheckReport& report) = 0;
};

// The report as a sysop reads it. Board bytes outside printable ASCII are shown as \xNN,
// so that no file can send the terminal a control.
std::unique_ptr<ReportWriter> TextWriter(ReportOutput out, bool verbose);
// The report for scripts, as one JSON object. Board data is bytes, not Unicode: each
// byte outside printable ASCII is given as the code point of the same number (\u00NN),
// so the bytes can be had back exactly.
std::unique_ptr<ReportWriter> JsonWriter(ReportOutput out, bool verbose);

// "create", "replace", "append" or "delete".
std::string_view ActionName(ReadOnlyHost::Change::Kind kind);

}  // namespace truvo::check
