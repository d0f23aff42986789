#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace truvo::testing {

// A message for a JAM message base, as a sysop's editor leaves it: local echomail.
struct JamMessage {
  std::string from = "Sysop";
  std::string to = "All";
  std::string subject;
  std::string text;   // lines ended by CR, as JAM keeps them
  bool sent = false;  // already exported: a scanner leaves it alone
};

// Adds `messages` to the JAM message base `base` (the files base.jhr, .jdt, .jdx and
// .jlr, with the lower-case extensions a scanner on Linux opens), creating it when it
// does not exist; they are numbered on from the last one. Each comes from `address`.
//
// CrashMail II as built for x86-64 takes a byte of 0x80 or more in a header's offset or
// length as negative, so every header and text is placed where its offset has no such
// byte; texts and header fields must stay under 128 bytes (std::invalid_argument).
void AddJamMessages(const std::string& base, const std::vector<JamMessage>& messages,
                    const std::string& address = "2:200/108.7");

// The first offset from `offset` on whose four bytes are all below 0x80.
std::uint32_t ReadableOffset(std::uint32_t offset);

}  // namespace truvo::testing
