#include "testing/jam_base.h"

#include <stdexcept>

#include "testing/temp_dir.h"

namespace truvo::testing {
namespace {

// The JAM message base format (JAM 0.01, public): a 1024-byte base header at the start
// of .jhr, then one header per message with its subfields; texts in .jdt; one 8-byte
// index entry per message in .jdx (the receiver's name's CRC, the header's offset).
constexpr char kSignature[] = {'J', 'A', 'M', '\0'};
constexpr std::size_t kBaseHeaderSize = 1024;
constexpr std::uint16_t kRevision = 1;
constexpr std::uint32_t kNoCrc = 0xFFFFFFFF;
constexpr std::uint32_t kFirstNumber = 1;

// Offsets into the base header.
constexpr std::size_t kActiveMessagesAt = 12;
constexpr std::size_t kModifiedCounterAt = 8;
constexpr std::size_t kBaseNumberAt = 20;

// Subfield kinds.
constexpr std::uint16_t kOriginAddress = 0;
constexpr std::uint16_t kSenderName = 2;
constexpr std::uint16_t kReceiverName = 3;
constexpr std::uint16_t kSubject = 6;

// Message attributes.
constexpr std::uint32_t kLocal = 0x00000001;
constexpr std::uint32_t kSent = 0x00000010;
constexpr std::uint32_t kTypeEcho = 0x01000000;

// 2026-01-21, with no byte of 0x80 or more either.
constexpr std::uint32_t kDateWritten = 0x69707070;

constexpr std::uint32_t kReadableLimit = 0x80;

void Put16(std::string& out, std::uint16_t value) {
  out += static_cast<char>(value & 0xFF);
  out += static_cast<char>(value >> 8);
}

void Put32(std::string& out, std::uint32_t value) {
  for (int shift = 0; shift < 32; shift += 8) out += static_cast<char>((value >> shift) & 0xFF);
}

std::uint32_t Get32(const std::string& in, std::size_t at) {
  std::uint32_t value = 0;
  for (int i = 3; i >= 0; --i) value = (value << 8) | static_cast<unsigned char>(in.at(at + i));
  return value;
}

void Set32(std::string& out, std::size_t at, std::uint32_t value) {
  std::string bytes;
  Put32(bytes, value);
  out.replace(at, 4, bytes);
}

// A length or offset the scanner reads right.
std::uint32_t Readable(std::size_t value) {
  if (value > 0xFFFFFFFF || ReadableOffset(static_cast<std::uint32_t>(value)) != value) {
    throw std::invalid_argument("a JAM field the scanner would misread: " + std::to_string(value));
  }
  return static_cast<std::uint32_t>(value);
}

// JAM's CRC-32 of a name in lower case: the usual polynomial, not inverted at the end.
std::uint32_t NameCrc(const std::string& name) {
  std::uint32_t crc = 0xFFFFFFFF;
  for (char c : name) {
    unsigned char byte = static_cast<unsigned char>(c);
    if (byte >= 'A' && byte <= 'Z') byte = static_cast<unsigned char>(byte + 32);
    crc ^= byte;
    for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ (0xEDB88320 & (0u - (crc & 1)));
  }
  return crc;
}

void PutSubfield(std::string& out, std::uint16_t kind, const std::string& data) {
  Put16(out, kind);
  Put16(out, 0);
  Put32(out, Readable(data.size()));
  out += data;
}

// Pads `file` with NULs up to an offset the scanner reads right, and returns it.
std::uint32_t PadToReadable(std::string& file) {
  const std::uint32_t at = ReadableOffset(static_cast<std::uint32_t>(file.size()));
  file.resize(at, '\0');
  return at;
}

}  // namespace

std::uint32_t ReadableOffset(std::uint32_t offset) {
  std::uint64_t at = offset;
  for (int shift = 0; shift < 32; shift += 8) {
    if (((at >> shift) & 0xFF) >= kReadableLimit) {
      // Carry into the next byte, clearing this one and those below it.
      at = ((at >> (shift + 8)) + 1) << (shift + 8);
      shift = -8;
    }
  }
  if (at > 0xFFFFFFFF) throw std::invalid_argument("no readable offset left");
  return static_cast<std::uint32_t>(at);
}

void AddJamMessages(const std::string& base, const std::vector<JamMessage>& messages,
                    const std::string& address) {
  std::string headers = ReadIfThere(base + ".jhr", "");
  std::string texts = ReadIfThere(base + ".jdt", "");
  std::string index = ReadIfThere(base + ".jdx", "");
  if (headers.empty()) {
    headers.assign(kSignature, sizeof kSignature);
    Put32(headers, kDateWritten);  // created
    Put32(headers, 0);             // modification counter
    Put32(headers, 0);             // active messages
    Put32(headers, kNoCrc);        // no password
    Put32(headers, kFirstNumber);
    headers.resize(kBaseHeaderSize, '\0');
  }
  std::uint32_t number =
      Get32(headers, kBaseNumberAt) + static_cast<std::uint32_t>(index.size() / 8);
  for (const JamMessage& message : messages) {
    std::string subfields;
    PutSubfield(subfields, kOriginAddress, address);
    PutSubfield(subfields, kSenderName, message.from);
    PutSubfield(subfields, kReceiverName, message.to);
    PutSubfield(subfields, kSubject, message.subject);

    const std::uint32_t text_at = PadToReadable(texts);
    texts += message.text;
    const std::uint32_t header_at = PadToReadable(headers);

    std::string header(kSignature, sizeof kSignature);
    Put16(header, kRevision);
    Put16(header, 0);  // reserved
    Put32(header, Readable(subfields.size()));
    Put32(header, 0);       // times read
    Put32(header, kNoCrc);  // MSGID's CRC: none
    Put32(header, kNoCrc);  // REPLY's CRC: none
    Put32(header, 0);       // reply to
    Put32(header, 0);       // first reply
    Put32(header, 0);       // next reply
    Put32(header, kDateWritten);
    Put32(header, 0);  // received
    Put32(header, 0);  // processed
    Put32(header, number++);
    Put32(header, kLocal | kTypeEcho | (message.sent ? kSent : 0));
    Put32(header, 0);  // more attributes
    Put32(header, text_at);
    Put32(header, Readable(message.text.size()));
    Put32(header, kNoCrc);  // no password
    Put32(header, 0);       // cost
    headers += header + subfields;

    Put32(index, NameCrc(message.to));
    Put32(index, header_at);
    Set32(headers, kActiveMessagesAt, Get32(headers, kActiveMessagesAt) + 1);
  }
  Set32(headers, kModifiedCounterAt, Get32(headers, kModifiedCounterAt) + 1);
  WriteFile(base + ".jhr", headers);
  WriteFile(base + ".jdt", texts);
  WriteFile(base + ".jdx", index);
  if (!Exists(base + ".jlr")) WriteFile(base + ".jlr", "");
}

}  // namespace truvo::testing
