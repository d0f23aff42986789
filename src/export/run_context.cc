/*
 * Joins paths and builds the date lines that a run writes to its logs through its own open files.
 */
#include "export/run_context.h"

#include <cstdio>

#include "platform/dos/run_error.h"

namespace truvo {

RunObserver& NoObserver() {
  static RunObserver none;
  return none;
}

std::string JoinText(std::string_view a, std::string_view b) {
  CheckTextLength(a.size() + b.size());
  std::string joined(a);
  joined += b;
  return joined;
}

std::string WithTrailingBackslash(std::string directory) {
  // An empty directory becomes "\"; testing for it first keeps back() from being called on an
  // empty string.
  if (directory.empty() || directory.back() != '\\') return JoinText(directory, "\\");
  return directory;
}

std::string DateText(const platform::Date& date) {
  char text[16];
  // The remainders cap the parts at 2, 2 and 4 digits, so the text fits in 16 bytes.
  std::snprintf(text, sizeof text, "%02d-%02d-%04d", date.month % 100, date.day % 100,
                date.year % 10000);
  return text;
}

std::string DateBanner(const platform::Date& date) { return "----- " + DateText(date) + " -----"; }

void WriteDateBanner(RunContext& run, std::int16_t number) {
  run.files.WriteText(number, DateBanner(run.host.Today()));
  run.files.EndLine(number);
}

}  // namespace truvo
