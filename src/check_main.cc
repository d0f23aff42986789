#include <new>
#include <string>

#include "check/truvo_check.h"
#include "platform/posix/acting_user.h"
#include "platform/posix/process.h"

namespace {
// No report could be delivered (also when the report cannot be written).
constexpr int kNoReport = 3;

// Standard output in pieces of up to 64 KiB, written as the report grows.
class Output {
 public:
  void Add(std::string_view piece) {
    buffer_ += piece;
    if (buffer_.size() >= kPiece) Flush();
  }
  // False once anything could not be written.
  bool Flush() {
    if (ok_) ok_ = truvo::platform::WriteAll(1, buffer_);
    buffer_.clear();
    return ok_;
  }

 private:
  static constexpr std::size_t kPiece = 64 * 1024;
  std::string buffer_;
  bool ok_ = true;
};

}  // namespace

int main(int argc, char** argv) {
  try {
    if (!truvo::platform::PrepareProcess(kNoReport)) {
      truvo::platform::WriteAll(
          2, std::string("truvo-check: ") + truvo::platform::kSetUserIdRefused + "\n");
      return truvo::check::kUsageError;
    }
    Output out;
    // A check by root acts as the board's user exactly where a run would.
    const truvo::check::CheckOutput output = truvo::check::TruvoCheck(
        std::vector<std::string>(argv + (argc > 0), argv + argc),
        truvo::platform::ProcessEnvironment(), [&out](std::string_view piece) { out.Add(piece); },
        truvo::platform::ActAs::kBoardUser);
    out.Add(output.out);  // the help or the version
    // A report that cannot be delivered whole is no report.
    if (!out.Flush()) return kNoReport;
    truvo::platform::WriteAll(2, output.err);
    return output.status;
  } catch (const std::bad_alloc&) {
    truvo::platform::WriteAll(2, "truvo-check: out of memory\n");
    return kNoReport;
  }
}
