#include "export/error_trap.h"

#include <new>
#include <string>

namespace truvo {
namespace {

constexpr unsigned kFirstUntrapped = 241;

[[noreturn]] void Untrapped(RunContext& run, const RunError& error) {
  run.trap.error_number = error.number;
  UntrappedErrorReport(run.console, error.number, error.location);
  run.trap.handling = false;
  EndRun(run);
}

RunError OutOfMemory(std::uint32_t line = __builtin_LINE()) { return RunError{7, line}; }

[[noreturn]] void Catch(RunContext& run, const RunError& error) {
  if (!run.trap.armed || run.trap.handling || error.number >= kFirstUntrapped) {
    Untrapped(run, error);
  }
  run.trap.handling = true;
  run.trap.error_number = error.number;
  try {
    HandleRunError(run);
  } catch (const RunError& inner) {
    Untrapped(run, inner);
  } catch (const std::bad_alloc&) {
    Untrapped(run, OutOfMemory());
  }
}

}  // namespace

void RunUnderTrap(RunContext& run, const std::function<void()>& body) {
  try {
    run.trap = ErrorTrap{.armed = true};
    try {
      body();
    } catch (const RunError& error) {
      Catch(run, error);
    } catch (const std::bad_alloc&) {
      Catch(run, OutOfMemory());
    }
  } catch (const RunEnded&) {
  }
}

void HandleRunError(RunContext& run) {
  if (run.trap.error_number == 53) {
    WriteErrorLogEntry(run, kFileNotFoundMessage);
    run.trap.handling = false;
    run.trap.error_number = 0;
    EndRun(run);
  }
  run.files.CloseAll();
  EndRun(run);
}

void WriteErrorLogEntry(RunContext& run, std::string_view message) {
  run.files.CloseAll();
  run.files.OpenFile(kErrorLogFile, kErrorLogName, fileio::FileMode::kAppend, 128);
  WriteDateBanner(run, kErrorLogFile);
  run.files.WriteText(kErrorLogFile, message);
  run.files.EndLine(kErrorLogFile);
}

// A number in decimal preceded by one blank.
static std::string Numeral(unsigned value) {
  std::string text(1, ' ');
  text.append(std::to_string(value));
  return text;
}

void UntrappedErrorReport(Console& console, unsigned number, unsigned location) {
  console.ConsoleEndLine();
  console.ConsoleWrite("Error");
  console.ConsoleWrite(Numeral(number));
  if (location != 0) {
    console.ConsoleWrite(" at pgm-ctr:");
    console.ConsoleWrite(Numeral(location));
  }
}

}  // namespace truvo
