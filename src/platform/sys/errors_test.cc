/*
 * Checks how errno values, together with the place they came from, turn into DOS conditions and
 * error numbers. One table drives both functions: a row's errno and site go through
 * DosCodeForErrno and ErrorNumberForErrno, and the results must equal the literals beside them.
 */
#include "platform/sys/errors.h"

#include <gtest/gtest.h>

#include <cerrno>

namespace truvo::platform {
namespace {

struct ErrnoRow {
  int err;
  Site site;
  int dos_code;
  int number;
};

// Every row of the host's errno table, pinned with literal numbers.
TEST(ErrnoTable, MapsToDosConditionAndErrorNumber) {
  // ENOENT gives 2 and 53 at the last component but 3 and 76 in a directory; EIO gives 30 or 29 by
  // site, yet 72 for both. A DOS code of 0 goes with 61 when there is no room, and with 51 for an
  // errno that has no row.
  const ErrnoRow rows[] = {
      {ENOENT, Site::kLastComponent, 2, 53},
      {ENOENT, Site::kDirectoryComponent, 3, 76},
      {ENOTDIR, Site::kDirectoryComponent, 3, 76},
      {ENOTDIR, Site::kLastComponent, 3, 76},
      {EACCES, Site::kLastComponent, 5, 75},
      {EPERM, Site::kLastComponent, 5, 75},
      {EISDIR, Site::kWrite, 5, 75},
      {EROFS, Site::kLastComponent, 19, 70},
      {EBUSY, Site::kLastComponent, 32, 70},
      {ETXTBSY, Site::kLastComponent, 32, 70},
      {EMFILE, Site::kLastComponent, 4, 67},
      {ENFILE, Site::kLastComponent, 4, 67},
      {ENOMEM, Site::kOther, 8, 7},
      {ENOSPC, Site::kWrite, 0, 61},
      {EDQUOT, Site::kWrite, 0, 61},
      {EFBIG, Site::kOther, 0, 61},
      {EIO, Site::kRead, 30, 72},
      {EIO, Site::kWrite, 29, 72},
      {ENXIO, Site::kLastComponent, 21, 71},
      {ENODEV, Site::kLastComponent, 21, 71},
      {EXDEV, Site::kOther, 17, 74},
      {ENAMETOOLONG, Site::kLastComponent, 3, 76},
      {ELOOP, Site::kDirectoryComponent, 3, 76},
      {EAGAIN, Site::kLastComponent, 33, 70},  // a lease another program keeps
      {EAGAIN, Site::kRead, 33, 70},           // a mandatory lock
      {EINVAL, Site::kOther, 0, 51},
      {EPIPE, Site::kWrite, 0, 51},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.err);
    EXPECT_EQ(DosCodeForErrno(row.err, row.site), row.dos_code);
    EXPECT_EQ(Value(ErrorNumberForErrno(row.err, row.site)), row.number);
  }
}

}  // namespace
}  // namespace truvo::platform
