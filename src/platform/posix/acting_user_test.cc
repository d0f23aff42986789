// The drop itself, each case in a child process of its own (a drop is for good), as root.
#include "platform/posix/acting_user.h"

#include <grp.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <vector>

#include "testing/run_process.h"
#include "testing/syscall_faults.h"

namespace truvo::platform {
namespace {

using namespace truvo::testing;

constexpr uid_t kNobody = 65534;

struct stat Directory(uid_t owner, gid_t group, mode_t mode) {
  struct stat st {};
  st.st_uid = owner;
  st.st_gid = group;
  st.st_mode = S_IFDIR | mode;
  st.st_nlink = 2;
  return st;
}

// A uid with no password entry.
uid_t Unlisted() {
  for (uid_t uid = 47000;; ++uid) {
    if (getpwuid(uid) == nullptr) return uid;
  }
}

std::vector<gid_t> Groups() {
  std::vector<gid_t> groups(static_cast<std::size_t>(std::max(getgroups(0, nullptr), 0)));
  groups.resize(
      static_cast<std::size_t>(getgroups(static_cast<int>(groups.size()), groups.data())));
  std::sort(groups.begin(), groups.end());
  return groups;
}

// What a child that tried to become `uid` found, as a code: 0 when it is that user with
// `group` and `groups` and cannot be root again.
int BecameFor(uid_t uid, gid_t group, std::vector<gid_t> groups) {
  std::sort(groups.begin(), groups.end());
  return RunInChild([&] {
           ActAsBoardOwner();
           if (!RootRun()) return 1;
           if (Pass(Directory(uid, 4321, 0755), "/srv/dos/c") != Passage::kGo) return 2;
           uid_t r, e, s;
           gid_t gr, ge, gs;
           if (getresuid(&r, &e, &s) != 0 || r != uid || e != uid || s != uid) return 3;
           if (getresgid(&gr, &ge, &gs) != 0 || gr != group || ge != group || gs != group) return 4;
           if (Groups() != groups) return 5;
           if (setuid(0) == 0 || setresuid(-1, 0, -1) == 0 || setgid(0) == 0) return 6;
           if (setgroups(0, nullptr) == 0) return 7;
           const std::optional<ActingUser>& acting = ActingAs();
           if (!acting || acting->uid != uid || acting->owner_of != "/srv/dos/c") return 8;
           // Whatever the run meets later, it stays who it became.
           if (Pass(Directory(0, 0, 0777), "/") != Passage::kGo || ActingAs()->uid != uid) return 9;
           return 0;
         })
      .exit_code;
}

TEST(ActingUser, ARootRunBecomesTheOwnerForGoodWithTheGroupsOfItsEntry) {
  if (geteuid() != 0) GTEST_SKIP() << "only root can become another user";
  const passwd* nobody = getpwuid(kNobody);
  if (nobody == nullptr) GTEST_SKIP() << "no password entry for uid 65534";
  const gid_t group = nobody->pw_gid;
  std::vector<gid_t> groups(64);
  int count = static_cast<int>(groups.size());
  ASSERT_GE(getgrouplist(nobody->pw_name, group, groups.data(), &count), 0);
  groups.resize(static_cast<std::size_t>(count));
  EXPECT_EQ(BecameFor(kNobody, group, groups), 0);
}

TEST(ActingUser, AnOwnerWithoutAnEntryGetsNoGroupsButTheDirectorys) {
  if (geteuid() != 0) GTEST_SKIP() << "only root can become another user";
  EXPECT_EQ(BecameFor(Unlisted(), 4321, {}), 0);
}

// Root's directories: only root may change them, or the run is refused there.
TEST(ActingUser, ADirectoryOfRootsThatOthersMayWriteIsRefused) {
  if (geteuid() != 0) GTEST_SKIP() << "a run not started by root checks nothing";
  struct Case {
    gid_t group;
    mode_t mode;
    Passage passage;
  } cases[] = {
      {0, 0755, Passage::kGo},
      {0, 0775, Passage::kGo},
      {0, 01777, Passage::kGo},
      {100, 01770, Passage::kGo},
      {0, 0757, Passage::kWritableByOthers},
      {100, 0775, Passage::kWritableByOthers},
      {100, 0777, Passage::kWritableByOthers},
  };
  const int code = RunInChild([&] {
                     ActAsBoardOwner();
                     int i = 1;
                     for (const Case& c : cases) {
                       if (Pass(Directory(0, c.group, c.mode), "/srv") != c.passage) return i;
                       ++i;
                     }
                     return ActingAs() ? 99 : 0;
                   }).exit_code;
  EXPECT_EQ(code, 0) << "case " << code;
}

// Root's links: followed only by one name, where only root can have put them.
TEST(ActingUser, RootsLinkIsFollowedOnlyWhereOnlyRootCanHavePutIt) {
  struct stat link {};
  link.st_mode = S_IFLNK | 0777;
  link.st_nlink = 1;
  EXPECT_EQ(WhyNotFollowed(link, Directory(0, 0, 0755)), nullptr);
  EXPECT_EQ(WhyNotFollowed(link, Directory(0, 0, 01777)), nullptr);
  EXPECT_STREQ(WhyNotFollowed(link, Directory(kNobody, kNobody, 0755)),
               "a link of root's in a directory other users may write");
  EXPECT_STREQ(WhyNotFollowed(link, Directory(0, 0, 0777)),
               "a link of root's in a directory other users may write");
  link.st_nlink = 2;
  EXPECT_STREQ(WhyNotFollowed(link, Directory(0, 0, 0755)), "a link of root's with another name");
}

// A drop any step of which fails leaves a run that touches nothing more: every later
// passage is refused, root's own directories too.
TEST(ActingUser, ADropThatFailsAnywhereRefusesEverythingAfter) {
  if (geteuid() != 0) GTEST_SKIP() << "only root can become another user";
  if (getpwuid(kNobody) == nullptr) GTEST_SKIP() << "no password entry for uid 65534";
  struct Case {
    Call call;
    uid_t uid;
  } cases[] = {
      {Call::kPipe2, kNobody},     {Call::kFork, kNobody},         {Call::kWaitpid, kNobody},
      {Call::kGetpwuidR, kNobody}, {Call::kGetgrouplist, kNobody}, {Call::kRead, kNobody},
      {Call::kSetgroups, kNobody}, {Call::kSetgroups, Unlisted()}, {Call::kSetresgid, kNobody},
      {Call::kSetresuid, kNobody}, {Call::kGetresuid, kNobody},    {Call::kGetresgid, kNobody},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(CallName(c.call)));
    for (int err : {EPERM, EAGAIN, EIO, ENOMEM}) {
      const int code =
          RunInChild([&] {
            ActAsBoardOwner();
            Fault fault{.index = 0, .err = err, .forever = true, .kind = c.call};
            SyscallFaults faults(fault);
            errno = err;
            if (Pass(Directory(c.uid, 4321, 0755), "/srv/dos/c") != Passage::kCannotBecomeOwner) {
              return 1;
            }
            if (Pass(Directory(0, 0, 0755), "/") != Passage::kCannotBecomeOwner) return 2;
            return ActingAs() ? 3 : 0;
          }).exit_code;
      EXPECT_EQ(code, 0) << "errno " << err;
    }
  }
}

// A process that could still become root again is no drop.
TEST(ActingUser, ADropThatRootCouldUndoIsRefused) {
  if (geteuid() != 0) GTEST_SKIP() << "only root can become another user";
  const int code =
      RunInChild([] {
        ActAsBoardOwner();
        sys.setresuid = [](uid_t r, uid_t e, uid_t s) {
          // Taking root back "works".
          if (e == 0) return 0;
          return ::setresuid(r, e, s);
        };
        if (Pass(Directory(kNobody, kNobody, 0755), "/srv/dos/c") != Passage::kCannotBecomeOwner) {
          return 1;
        }
        return ActingAs() ? 2 : 0;
      }).exit_code;
  EXPECT_EQ(code, 0);
}

// A run that root did not start, or that was not wired to drop, changes nothing.
TEST(ActingUser, OnlyAWiredRootRunDrops) {
  const int code = RunInChild([] {
                     if (RootRun()) return 1;
                     if (Pass(Directory(kNobody, kNobody, 0755), "/srv") != Passage::kGo) return 2;
                     if (ActingAs() || geteuid() != StartingUser()) return 3;
                     return 0;
                   }).exit_code;
  EXPECT_EQ(code, 0);
}

}  // namespace
}  // namespace truvo::platform
