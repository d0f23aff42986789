#pragma once

#include <cstdint>
#include <string_view>

// The board's files and their layouts, as ProBoard and the JAM format have them, and the
// names truvo adds beside them: one place for the run, the check, the host and the tests.
namespace truvo::board {

// In the board's home directory (ProBoard's).
inline constexpr std::string_view kConfigFile = "config.pro";
inline constexpr std::string_view kAreasFile = "messages.pb";
inline constexpr std::string_view kTossLog = "echotoss.log";
// truvo's own, in the home directory: the run log, and the name echotoss.log is handed
// over under (a DOS name that no board program uses).
inline constexpr std::string_view kRunLog = "TRUVO.LOG";
inline constexpr std::string_view kTakenTossLog = "TRUVO.TOS";
// The board's lock: only a program that may write this file can take it.
inline constexpr std::string_view kLockFile = "TRUVO.LCK";
// In the export directory config.pro names: the list a mail scanner reads.
inline constexpr std::string_view kJamList = "echomail.jam";
// In the current directory, as the original wrote it.
inline constexpr std::string_view kErrorLog = "truvo.err";

// config.pro: one record, the export directory a NUL-padded text within it.
inline constexpr int kConfigRecordLength = 2000;
inline constexpr int kExportPathOffset = 239;
inline constexpr int kExportPathWidth = 61;

// messages.pb: one record per message area.
inline constexpr int kAreaRecordLength = 500;
inline constexpr int kBaseTypeOffset = 87;
inline constexpr int kBasePathOffset = 88;
inline constexpr int kBasePathWidth = 81;
inline constexpr int kEchoTagOffset = 308;
inline constexpr int kEchoTagWidth = 61;
// The base types at kBaseTypeOffset; only JAM areas are exported.
inline constexpr unsigned char kHudsonBase = 0;
inline constexpr unsigned char kSquishBase = 1;
inline constexpr unsigned char kJamBase = 3;
// The most areas the original could number (a signed 16-bit count).
inline constexpr std::uint64_t kMaxAreaRecords = 32767;

// A JAM base is four files named by its base path: header, text, index and last-read; the
// header file shows it is there.
inline constexpr std::string_view kJamExtensions[] = {".jhr", ".jdt", ".jdx", ".jlr"};
inline constexpr std::string_view kJamHeaderExtension = kJamExtensions[0];

}  // namespace truvo::board
