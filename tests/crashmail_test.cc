// truvo chained to the Linux JAM scanner a sysop installs from Debian, CrashMail II: with
// TRUVO_PATHS=host its SCANDOTJAM on truvo's echomail.jam sends the local mail of exactly
// the tossed areas. Skipped where crashmail is not installed (scripts/install-deps.sh
// installs it from Debian where the package can be had).
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>

#include "testing/board_records.h"
#include "testing/jam_base.h"
#include "testing/json.h"
#include "testing/run_process.h"
#include "testing/temp_dir.h"

namespace {

using namespace truvo::testing;
namespace fs = std::filesystem;

// The echomail link every area is exported to, and the flow file its mail is listed in
// (BinkleyTerm outbound: net and node in hexadecimal).
constexpr char kLink[] = "2:200/100.0";
constexpr char kLinkFlowFile[] = "00c80064.flo";
constexpr char kOwnAddress[] = "2:200/108.7";

std::string OnPath(const std::string& program) {
  const char* path = std::getenv("PATH");
  std::string_view dirs = path != nullptr ? path : "/usr/bin:/bin";
  while (!dirs.empty()) {
    const std::size_t end = std::min(dirs.find(':'), dirs.size());
    const std::string candidate = std::string(dirs.substr(0, end)) + "/" + program;
    if (end > 0 && access(candidate.c_str(), X_OK) == 0) return candidate;
    dirs.remove_prefix(std::min(end + 1, dirs.size()));
  }
  return "";
}

struct Sent {
  std::string area;
  std::string subject;
  bool operator==(const Sent&) const = default;
  bool operator<(const Sent& other) const {
    return std::tie(area, subject) < std::tie(other.area, other.subject);
  }
};

void PrintTo(const Sent& sent, std::ostream* out) { *out << sent.area << "/" << sent.subject; }

// The messages of a type-2 packet (FTS-0001): a 58-byte header, then packed messages (a
// 14-byte head, a 20-byte date, the receiver, sender, subject and text, each ended by a
// NUL), then two NULs. Echomail's text starts with its "AREA:" line.
std::vector<Sent> PacketMessages(const std::string& packet) {
  constexpr std::size_t kHeaderSize = 58, kHeadSize = 14, kDateSize = 20;
  std::vector<Sent> messages;
  std::size_t at = kHeaderSize;
  auto text = [&](std::string& into) {
    const std::size_t end = packet.find('\0', at);
    if (end == std::string::npos) throw std::runtime_error("a packet cut short");
    into = packet.substr(at, end - at);
    at = end + 1;
  };
  while (at + 2 <= packet.size() && (packet[at] != 0 || packet[at + 1] != 0)) {
    at += kHeadSize + kDateSize;
    std::string to, from, subject, body;
    text(to);
    text(from);
    text(subject);
    text(body);
    std::string area;
    if (body.starts_with("AREA:")) area = body.substr(5, body.find('\r') - 5);
    messages.push_back({area, subject});
  }
  return messages;
}

// A CrashMail II set up in a directory of its own (configuration, logs, inbound,
// outbound, packets), for JAM areas given by tag and host path, all exported to one link.
class CrashMail {
 public:
  CrashMail(const std::string& program, const std::string& dir,
            const std::vector<std::pair<std::string, std::string>>& areas)
      : program_(program), dir_(dir) {
    for (const char* sub : {"in", "out", "packets", "tmp"}) MakeDirectory(dir + "/" + sub);
    std::string prefs =
        "SYSOP \"Test Sysop\"\n"
        "LOGFILE \"" +
        dir +
        "/crashmail.log\"\nLOGLEVEL 3\n"
        "DUPEFILE \"" +
        dir +
        "/dupes\" 200\nDUPEMODE KILL\n"
        "DEFAULTZONE 2\n"
        "INBOUND \"" +
        dir + "/in\"\nOUTBOUND \"" + dir +
        "/out\"\n"
        "TEMPDIR \"" +
        dir + "/tmp\"\nCREATEPKTDIR \"" + dir +
        "/tmp\"\n"
        "PACKETDIR \"" +
        dir +
        "/packets\"\n"
        "STATSFILE \"" +
        dir +
        "/stats\"\n"
        "AKA " +
        kOwnAddress +
        "\n"
        "NODE " +
        kLink + " \"\" \"\"\n";
    for (const auto& [tag, path] : areas) {
      prefs +=
          "AREA \"" + tag + "\" " + kOwnAddress + " JAM \"" + path + "\"\nEXPORT " + kLink + "\n";
    }
    WriteFile(Prefs(), prefs);
  }
  std::string Prefs() const { return dir_ + "/crashmail.prefs"; }

  // Runs it with these arguments after SETTINGS; nothing of the caller's environment.
  void Run(const std::vector<std::string>& args) {
    std::vector<std::string> all = {"SETTINGS", Prefs()};
    all.insert(all.end(), args.begin(), args.end());
    ProcessResult r = RunProcess(
        program_, all, {"PATH=/usr/bin:/bin", "HOME=" + dir_, "TMPDIR=" + dir_ + "/tmp"}, dir_);
    EXPECT_EQ(r.exit_code, 0) << r.out << r.err;
    output_ = r.out;
  }
  const std::string& Output() const { return output_; }

  // What it queued for the link, sorted; then clears the outbound as a mailer that sent
  // it would.
  std::vector<Sent> TakeSent() {
    std::vector<Sent> sent;
    const std::string flow = dir_ + "/out/" + kLinkFlowFile;
    if (Exists(flow)) {
      std::string lines = ReadFile(flow);
      for (std::size_t end; (end = lines.find('\n')) != std::string::npos;
           lines.erase(0, end + 1)) {
        std::string file = lines.substr(0, end);
        if (!file.empty() && file.back() == '\r') file.pop_back();
        if (!file.empty() && (file[0] == '^' || file[0] == '#' || file[0] == '~')) file.erase(0, 1);
        for (const Sent& s : PacketMessages(ReadFile(file))) sent.push_back(s);
        fs::remove(file);
      }
      fs::remove(flow);
    }
    EXPECT_TRUE(fs::is_empty(dir_ + "/out")) << "queued for another link";
    EXPECT_TRUE(fs::is_empty(dir_ + "/packets")) << "packets not queued";
    std::sort(sent.begin(), sent.end());
    return sent;
  }

 private:
  std::string program_;
  std::string dir_;
  std::string output_;
};

// What the last run added to a run log, after its dated banner.
std::string LastRunLogEntry(const std::string& path) {
  const std::string log = ReadFile(path);
  const std::size_t banner_end = log.rfind(" -----\r\n");
  return banner_end == std::string::npos ? log : log.substr(banner_end + 8);
}

class CrashMailTest : public ::testing::Test {
 protected:
  void SetUp() override {
    program = OnPath("crashmail");
    if (program.empty()) {
      GTEST_SKIP() << "crashmail is not installed (Debian package crashmail; "
                      "scripts/install-deps.sh installs it where apt can)";
    }
    root = fs::canonical(dir.path()).string();
  }

  TempDir dir;
  std::string root;
  std::string program;
};

// The JAM bases the test helpers write, as CrashMail II reads them: a full scan of the
// area sends exactly its unsent messages, with their headers, however many there are.
TEST_F(CrashMailTest, AJamBaseOfTheTestHelpersIsScannedAsWritten) {
  MakeDirectory(root + "/jam");
  std::vector<JamMessage> messages;
  std::vector<Sent> unsent;
  for (int i = 1; i <= 12; ++i) {
    JamMessage m;
    m.subject = "Note " + std::to_string(i);
    m.text = "Line one of note " + std::to_string(i) + ", long enough to move the next on.\r" +
             "And a second line for good measure.\r";
    m.sent = i % 4 == 0;
    if (!m.sent) unsent.push_back({"TESTS", m.subject});
    messages.push_back(m);
  }
  AddJamMessages(root + "/jam/tests", messages);
  CrashMail crashmail(program, root + "/crashmail", {{"TESTS", root + "/jam/tests"}});
  crashmail.Run({"SCAN"});
  std::sort(unsent.begin(), unsent.end());
  EXPECT_EQ(crashmail.TakeSent(), unsent) << crashmail.Output();
  // Exported mail is marked sent: a second scan sends nothing.
  crashmail.Run({"SCAN"});
  EXPECT_EQ(crashmail.TakeSent(), std::vector<Sent>{}) << crashmail.Output();
}

// A board as DOSBox keeps it (upper-case names on the host) and one as dosemu2 does
// (lower case); either way the JAM bases' files have lower-case extensions. messages.pb
// spells the base names as the files are, or (dosemu2 shows every name in upper case to
// the board) in upper case: either way echomail.jam names the files as they are on disk,
// as the scanner's areas do.
TEST_F(CrashMailTest, TheScannerSendsTheMailOfExactlyTheTossedAreas) {
  struct Case {
    const char* style;
    const char* board;    // the board's directory on drive C
    const char* msgbase;  // its message directory
    const char* linux;    // the base names as the files spell them
    const char* fido;
    const char* local;
    bool upper_in_pb;  // messages.pb spells them in upper case
  } cases[] = {
      {"DOSBox", "PB", "PB/MSGBASE", "LINUX", "FIDO", "LOCAL", false},
      {"dosemu2", "pb", "pb/msgbase", "linux", "fido", "local", false},
      {"dosemu2, upper case in messages.pb", "pb", "pb/msgbase", "linux", "fido", "local", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.style);
    const std::string place = root + "/" + std::to_string(&c - cases);
    const std::string drive = place + "/c";
    const std::string board = drive + "/" + c.board, msgbase = drive + "/" + c.msgbase + "/";
    // The base path of a base in messages.pb, TRUVO.LOG and on the terminal.
    auto in_pb = [&](std::string name) {
      if (c.upper_in_pb) {
        for (char& ch : name) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
      }
      return "C:\\PB\\MSGBASE\\" + name;
    };
    MakeDirectory(msgbase);
    WriteFile(board + "/config.pro", ConfigRecord("C:\\PB\\MSGBASE"));
    WriteFile(board + "/messages.pb", AreaRecord(kJamArea, in_pb(c.linux), "LINUX") +
                                          AreaRecord(kJamArea, in_pb(c.fido), "FIDO") +
                                          AreaRecord(kJamArea, in_pb(c.local), "LOCAL"));
    AddJamMessages(msgbase + c.linux, {{.subject = "Old news", .text = "Sent.\r", .sent = true},
                                       {.subject = "Kernel", .text = "A new kernel.\r"},
                                       {.subject = "Distros", .text = "Which one?\r"}});
    AddJamMessages(msgbase + c.fido, {{.subject = "Nodelist", .text = "Out today.\r"}});
    AddJamMessages(msgbase + c.local, {{.subject = "Board news", .text = "Not tossed.\r"}});
    // The scanner's areas as a sysop writes them: from the paths truvo-check shows with
    // TRUVO_PATHS=host for a toss of every area, which are the files' own.
    const std::vector<std::string> env = {"PROBOARD=C:\\PB", "DOSDRIVE_C=" + drive,
                                          "TRUVO_PATHS=host"};
    WriteFile(board + "/echotoss.log", "LINUX\r\nFIDO\r\nLOCAL\r\n");
    const ProcessResult check = RunProcess(TRUVO_CHECK_BINARY, {"--json"}, env, board);
    ASSERT_EQ(check.exit_code, 0) << check.out << check.err;
    std::vector<std::string> shown;
    const Json report = ParseJson(check.out);
    for (const Json& line : report["jam_lines"].Arr()) shown.push_back(line.Str());
    ASSERT_EQ(shown,
              (std::vector<std::string>{msgbase + c.linux, msgbase + c.fido, msgbase + c.local}));
    std::filesystem::remove(board + "/echotoss.log");
    CrashMail crashmail(program, place + "/crashmail",
                        {{"LINUX", shown[0]}, {"FIDO", shown[1]}, {"LOCAL", shown[2]}});
    // One job: truvo, then the scanner on what it wrote.
    auto round = [&](const std::string& tossed, const char* paths = "TRUVO_PATHS=host") {
      WriteFile(board + "/echotoss.log", tossed);
      // As the example service runs it: a failed run would exit 1 and stop the job.
      const std::vector<std::string> run_env = {"PROBOARD=C:\\PB", "DOSDRIVE_C=" + drive, paths,
                                                "TRUVO_EXIT=status"};
      ProcessResult r = RunProcess(TRUVO_BINARY, {}, run_env, board);
      EXPECT_EQ(r.exit_code, 0);
      EXPECT_FALSE(Exists(board + "/echotoss.log"));
      crashmail.Run({"SCANDOTJAM", msgbase + "echomail.jam"});
      return crashmail.TakeSent();
    };

    // The board's own paths name no area the scanner knows: nothing is sent.
    EXPECT_EQ(round("LINUX\r\nFIDO\r\n", "TRUVO_PATHS=dos"), std::vector<Sent>{})
        << crashmail.Output();
    EXPECT_EQ(round("LINUX\r\nFIDO\r\nLINUX\r\n"),
              (std::vector<Sent>{{"FIDO", "Nodelist"}, {"LINUX", "Distros"}, {"LINUX", "Kernel"}}))
        << crashmail.Output();
    EXPECT_EQ(ReadFile(msgbase + "echomail.jam"),
              msgbase + c.linux + "\r\n" + msgbase + c.fido + "\r\n" + msgbase + c.linux + "\r\n");
    EXPECT_EQ(LastRunLogEntry(board + "/TRUVO.LOG"),
              "Processing: " + in_pb(c.linux) + "\r\nProcessing: " + in_pb(c.fido) +
                  "\r\nProcessing: " + in_pb(c.linux) + "\r\n");
    // No new mail in the tossed areas: nothing is sent.
    EXPECT_EQ(round("LINUX\r\nFIDO\r\n"), std::vector<Sent>{}) << crashmail.Output();
    // New mail in one area: only that.
    AddJamMessages(msgbase + c.fido, {{.subject = "Nodelist 2", .text = "Out again.\r"}});
    EXPECT_EQ(round("FIDO\r\n"), (std::vector<Sent>{{"FIDO", "Nodelist 2"}})) << crashmail.Output();
  }
}

}  // namespace
