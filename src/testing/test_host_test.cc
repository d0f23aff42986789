/*
 * Arms faults on a TestHost over real temporary files and checks which calls fail, with which
 * error number, and what is left behind. Fail sets a fault, Open, Write and Close run into it, and
 * ClearFaults lifts it; ErrorOf turns the outcome of a call into a number, 0 for success. The
 * expected values are bare numbers: 61 for kDiskFull, 72 for kDiskMediaError.
 */
#include "testing/test_host.h"

#include <gtest/gtest.h>

#include <new>
#include <string>
#include <vector>

#include "testing/error_of.h"
#include "testing/temp_dir.h"

namespace truvo::testing {
namespace {

using platform::Access;
using platform::IfMissing;

// A fault takes only its call, on a file whose name holds its part, at its occurrence
// among such calls: the tests that arm one would otherwise pass without it.
TEST(TestHostFaults, EachTakesItsCallOnItsFileAtItsOccurrence) {
  struct Case {
    const char* what;
    HostCall call;
    const char* file_name_part;
    Occurrence occurrence;
    std::vector<int> errors;  // of the writes to one, two, one, one
  };
  // The writes go to one, two, one, one. With Nth(2) on one.dat the write to two is not counted,
  // so the third call is the one that fails: 0, 0, 61, 0.
  const std::vector<Case> cases = {
      {"every write of one", HostCall::kWrite, "one.dat", kEveryCall, {61, 0, 61, 61}},
      {"the second write of one", HostCall::kWrite, "one.dat", Nth(2), {0, 0, 61, 0}},
      {"the first write of any file", HostCall::kWrite, kAnyFile, Nth(1), {61, 0, 0, 0}},
      {"another call", HostCall::kSync, "one.dat", kEveryCall, {0, 0, 0, 0}},
      {"another file", HostCall::kWrite, "three.dat", kEveryCall, {0, 0, 0, 0}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    TestHost host;
    const platform::Handle a = host.Open(dir / "one.dat", Access::kWrite, IfMissing::kCreate);
    const platform::Handle b = host.Open(dir / "two.dat", Access::kWrite, IfMissing::kCreate);
    host.Fail({c.call, c.file_name_part, c.occurrence, ErrorNumber::kDiskFull});
    std::vector<int> errors;
    for (const platform::Handle handle : {a, b, a, a}) {
      errors.push_back(ErrorOf([&] { host.Write(handle, "x", 1); }));
    }
    EXPECT_EQ(errors, c.errors);
    host.ClearFaults();
    EXPECT_EQ(ErrorOf([&] { host.Write(a, "x", 1); }), 0);
    host.Close(a);
    host.Close(b);
  }
}

TEST(TestHostFaults, OpenRunsOutOfMemoryAndCloseClosesBeforeItFails) {
  TempDir dir;
  TestHost host;
  // The fault strikes before the real open, so kCreate leaves no file behind.
  host.Fail({HostCall::kOpen, dir / "one.dat", kEveryCall, OutOfMemory{}});
  EXPECT_THROW(host.Open(dir / "one.dat", Access::kWrite, IfMissing::kCreate), std::bad_alloc);
  EXPECT_FALSE(Exists(dir / "one.dat"));
  host.ClearFaults();
  host.Fail({HostCall::kClose, kAnyFile, kEveryCall, ErrorNumber::kDiskMediaError});
  const platform::Handle b = host.Open(dir / "two.dat", Access::kWrite, IfMissing::kCreate);
  EXPECT_EQ(ErrorOf([&] { host.Close(b); }), 72);
  host.ClearFaults();
  EXPECT_NE(ErrorOf([&] { host.Close(b); }), 0);  // no longer open
}

}  // namespace
}  // namespace truvo::testing
