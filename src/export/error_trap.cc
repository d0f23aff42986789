#include "export/error_trap.h"

#include <new>
#include <string>

#include "board/board_files.h"
#include "export/echo_toss_export.h"

namespace truvo {

void RecordFailure(RunContext& run, ErrorNumber number, unsigned location, const char* why) {
  auto& outcome = run.outcome;
  // A later failure (the handler's own) is logged whatever it is about: the missing
  // toss log it follows is no longer what the run came to.
  const bool first = !outcome.failed;
  try {
    outcome.failed = true;
    outcome.error_number = number;
    outcome.location = location;
    outcome.why = why != nullptr ? why : "";
    if (number == ErrorNumber::kHomeNotSet) {
      run.host.SystemLog(platform::LogPriority::kError, ErrorMeaning(number));
      return;
    }
    // A failure about something else than a file names that instead.
    if (outcome.subject.empty()) outcome.file = run.files.LastFileName();
    if (first && number == ErrorNumber::kFileNotFound && run.toss_log_missing) {
      // The board's "no mail": noted once its truvo.err entry is written (LogNothingTossed);
      // should that fail, the failure is logged instead.
      outcome.nothing_tossed = true;
      return;
    }
    std::string line =
        "error " + std::to_string(Value(number)) + " (" + std::string(ErrorMeaning(number)) + ")";
    if (!outcome.subject.empty()) line += ", " + outcome.subject;
    if (!outcome.file.empty()) line += ", file " + outcome.file;
    if (!outcome.why.empty()) line += ", " + outcome.why;
    if (!run.home_directory.empty()) line += ", home directory " + run.home_directory;
    run.host.SystemLog(platform::LogPriority::kError, line);
  } catch (const std::bad_alloc&) {
    // No room for the line: the run ends as it would have, unlogged.
  }
}

namespace {

// The board's "no mail": worth a note, not an alarm.
void LogNothingTossed(RunContext& run) {
  const RunOutcome& outcome = run.outcome;
  if (!outcome.nothing_tossed) return;
  try {
    std::string line = "nothing tossed: " + std::string(board::kTossLog) + " not found";
    if (!run.home_directory.empty()) line += ", home directory " + run.home_directory;
    run.host.SystemLog(platform::LogPriority::kInfo, line);
  } catch (const std::bad_alloc&) {
  }
}

// A failure while the entry of a run that found nothing is written is that run's failure.
void RecordHandlerFailure(RunContext& run, const RunError& error) {
  if (!run.outcome.nothing_tossed) return;
  run.outcome.nothing_tossed = false;
  RecordFailure(run, error.number, error.location, error.why);
}

// Closes every file still open; what cannot be closed is left for the operating system.
void CloseAllQuietly(RunContext& run) {
  try {
    run.files.CloseAll();
  } catch (const RunError&) {
  } catch (const std::bad_alloc&) {
  }
}

void Untrapped(RunContext& run, const RunError& error) {
  UntrappedErrorReport(run.console, error.number, error.location);
  CloseAllQuietly(run);
}

RunError OutOfMemory(std::uint32_t line = __builtin_LINE()) {
  return RunError{ErrorNumber::kOutOfMemory, line};
}

void Catch(RunContext& run, const RunError& error) {
  // One line per run: a failure writing the entry of a home directory not set follows the
  // line already logged for it.
  if (!run.outcome.failed) RecordFailure(run, error.number, error.location, error.why);
  if (IsUntrapped(error.number)) return Untrapped(run, error);
  // One line per run: a failure inside the handler follows the one already logged.
  try {
    HandleRunError(run, error.number);
  } catch (const RunError& inner) {
    RecordHandlerFailure(run, inner);
    Untrapped(run, inner);
  } catch (const std::bad_alloc&) {
    RecordHandlerFailure(run, OutOfMemory());
    Untrapped(run, OutOfMemory());
  }
}

}  // namespace

void RunUnderTrap(RunContext& run, const std::function<void()>& body) {
  try {
    body();
    // A close that fails once the run is done changes nothing the run did.
    CloseAllQuietly(run);
    if (!run.outcome.failed && !run.warning.empty()) {
      run.host.SystemLog(platform::LogPriority::kWarning, run.warning);
    }
  } catch (const RunError& error) {
    Catch(run, error);
  } catch (const std::bad_alloc&) {
    Catch(run, OutOfMemory());
  }
}

void HandleRunError(RunContext& run, ErrorNumber number) {
  if (number == ErrorNumber::kFileNotFound) {
    WriteErrorLogEntry(run, kFileNotFoundMessage);
    LogNothingTossed(run);
  } else {
    run.files.CloseAll();
  }
  CloseAllQuietly(run);
}

void WriteErrorLogEntry(RunContext& run, std::string_view message) {
  run.files.CloseAll();
  run.files.OpenFile(kErrorLogFile, board::kErrorLog, fileio::FileMode::kAppend, 128);
  // The banner and the message as one entry, which a full disk keeps whole or not at all.
  run.files.WriteLine(kErrorLogFile, {DateBanner(run.host.Today()), fileio::kLineEnd, message});
  // Written whole here, where a failure is still reported.
  run.files.CloseFile(kErrorLogFile);
}

// A number in decimal preceded by one blank.
static std::string Numeral(unsigned value) {
  std::string text(1, ' ');
  text.append(std::to_string(value));
  return text;
}

void UntrappedErrorReport(Console& console, ErrorNumber number, unsigned location) {
  console.ConsoleEndLine();
  console.ConsoleWrite("Error");
  console.ConsoleWrite(Numeral(Value(number)));
  if (location != 0) {
    console.ConsoleWrite(" at pgm-ctr:");
    console.ConsoleWrite(Numeral(location));
  }
}

}  // namespace truvo
