// The drop itself, each case in a child process of its own (a drop is for good), as root.
#include "platform/posix/acting_user.h"

#include <grp.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <vector>

#include "platform/posix/user_database.h"
#include "testing/run_process.h"
#include "testing/syscall_faults.h"

namespace truvo::platform {
namespace {

using namespace truvo::testing;

constexpr uid_t kNobody = 65534;

PlaceFacts Directory(uid_t owner, gid_t group, mode_t mode) {
  PlaceFacts facts;
  facts.st.st_uid = owner;
  facts.st.st_gid = group;
  facts.st.st_mode = S_IFDIR | mode;
  facts.st.st_nlink = 2;
  return facts;
}

// What a root run does at a directory: its verdict, and the drop where it says so.
RunUser::Drop Enter(RunUser& user, const PlaceFacts& dir, const std::string& shown) {
  const Verdict verdict = user.Judge(dir, nullptr);
  if (verdict.standing == Standing::kRefused) return RunUser::Drop::kFailed;
  if (verdict.standing == Standing::kRootAlone) return RunUser::Drop::kAlready;
  return user.BecomeBoardUser(verdict, shown, dir.st);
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
           RunUser user(ActAs::kBoardUser);
           if (!user.RootRun()) return 1;
           if (Enter(user, Directory(uid, 4321, 0755), "/srv/dos/c") != RunUser::Drop::kDone) {
             return 2;
           }
           uid_t r, e, s;
           gid_t gr, ge, gs;
           if (getresuid(&r, &e, &s) != 0 || r != uid || e != uid || s != uid) return 3;
           if (getresgid(&gr, &ge, &gs) != 0 || gr != group || ge != group || gs != group) return 4;
           if (Groups() != groups) return 5;
           if (setuid(0) == 0 || setresuid(-1, 0, -1) == 0 || setgid(0) == 0) return 6;
           if (setgroups(0, nullptr) == 0) return 7;
           const std::optional<ActingUser>& acting = user.ActingAs();
           if (!acting || acting->uid != uid || acting->owner_of != "/srv/dos/c") return 8;
           // Root's directories are passed as that user; theirs again is no new drop.
           if (Enter(user, Directory(0, 0, 0755), "/") != RunUser::Drop::kAlready) return 9;
           if (Enter(user, Directory(uid, 4321, 0700), "/srv/dos/c/pb") !=
               RunUser::Drop::kAlready) {
             return 10;
           }
           // Another user's is refused, and changes nothing.
           if (Enter(user, Directory(uid + 1, 4321, 0755), "/srv/x") != RunUser::Drop::kFailed ||
               user.ActingAs()->uid != uid || geteuid() != uid) {
             return 11;
           }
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

// Root's links: followed only by one name, where only root can have put them; a sticky
// directory keeps others from renaming what is in it, not from moving things in.
TEST(ActingUser, RootsLinkIsFollowedOnlyWhereOnlyRootCanHavePutIt) {
  struct stat link {};
  link.st_mode = S_IFLNK | 0777;
  link.st_nlink = 1;
  EXPECT_EQ(WhyNotFollowed(link, Directory(0, 0, 0755)), nullptr);
  for (const PlaceFacts& holder : {Directory(0, 0, 01777), Directory(kNobody, kNobody, 0755),
                                   Directory(0, 0, 0777), Directory(0, 0, 0775)}) {
    SCOPED_TRACE(holder.st.st_mode);
    EXPECT_STREQ(WhyNotFollowed(link, holder),
                 "a link of root's in a directory other users may write");
  }
  link.st_nlink = 2;
  EXPECT_STREQ(WhyNotFollowed(link, Directory(0, 0, 0755)), "a link of root's with another name");
}

// A drop any step of which fails leaves a run that touches nothing more: every later
// verdict refuses, on root's own directories too.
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
            RunUser user(ActAs::kBoardUser);
            Fault fault{.index = 0, .err = err, .forever = true, .kind = c.call};
            SyscallFaults faults(fault);
            errno = err;
            if (Enter(user, Directory(c.uid, 4321, 0755), "/srv/dos/c") != RunUser::Drop::kFailed) {
              return 1;
            }
            const Verdict after = user.Judge(Directory(0, 0, 0755), nullptr);
            if (after.standing != Standing::kRefused || after.reason != Reason::kNoDrop) return 2;
            return user.ActingAs() ? 3 : 0;
          }).exit_code;
      EXPECT_EQ(code, 0) << "errno " << err;
    }
  }
}

// A process that could still become root again is no drop.
TEST(ActingUser, ADropThatRootCouldUndoIsRefused) {
  if (geteuid() != 0) GTEST_SKIP() << "only root can become another user";
  const int code = RunInChild([] {
                     RunUser user(ActAs::kBoardUser);
                     sys.setresuid = [](uid_t r, uid_t e, uid_t s) {
                       // Taking root back "works".
                       if (e == 0) return 0;
                       return ::setresuid(r, e, s);
                     };
                     if (Enter(user, Directory(kNobody, kNobody, 0755), "/srv/dos/c") !=
                         RunUser::Drop::kFailed) {
                       return 1;
                     }
                     return user.ActingAs() ? 2 : 0;
                   }).exit_code;
  EXPECT_EQ(code, 0);
}

// A run that root did not start, or that was not wired to drop, changes nothing.
TEST(ActingUser, OnlyAWiredRootRunDrops) {
  const int code = RunInChild([] {
                     RunUser user(ActAs::kStartingUser);
                     if (user.RootRun()) return 1;
                     const PlaceFacts theirs = Directory(kNobody, kNobody, 0755);
                     if (user.BecomeBoardUser(user.Judge(theirs, nullptr), "/srv", theirs.st) !=
                         RunUser::Drop::kAlready) {
                       return 2;
                     }
                     if (user.ActingAs() || geteuid() != user.StartingUser()) return 3;
                     return 0;
                   }).exit_code;
  EXPECT_EQ(code, 0);
}

// The users of a group, as a child reads them from the databases: none for a group
// without an entry; root for root's, whose own group it is.
TEST(ActingUser, TheUsersOfAGroupAreItsOwnersAndItsMembers) {
  const GroupMembers none = LookUpGroup(4999999);
  EXPECT_FALSE(none.listed);
  const GroupMembers root = LookUpGroup(0);
  ASSERT_TRUE(root.listed);
  EXPECT_EQ(root.name, "root");
  EXPECT_NE(std::find(root.users.begin(), root.users.end(), 0u), root.users.end());
}

// A group with more users than a child may send is not listed, and its lookup ends
// rather than wait for ever on a child still sending.
TEST(ActingUser, AGroupTooLargeToSendIsNotListed) {
  const Syscalls saved = sys;
  sys.getgrgid_r = [](gid_t gid, group* entry, char* buffer, size_t, group** found) {
    static char* no_members[] = {nullptr};
    buffer[0] = '\0';
    *entry = group{};
    entry->gr_name = buffer;
    entry->gr_gid = gid;
    entry->gr_mem = no_members;
    *found = entry;
    return 0;
  };
  // More password entries than fit in a message, each with the group as its own.
  sys.setpwent = [] {};
  sys.getpwent_r = [](passwd* entry, char* buffer, size_t, passwd** found) {
    static int given = 0;
    if (++given > 400000) {
      *found = nullptr;
      return ENOENT;
    }
    buffer[0] = '\0';
    *entry = passwd{};
    entry->pw_name = buffer;
    entry->pw_uid = 1000;
    entry->pw_gid = 4999998;
    *found = entry;
    return 0;
  };
  const GroupMembers members = LookUpGroup(4999998);
  sys = saved;
  EXPECT_FALSE(members.listed);
  EXPECT_TRUE(members.users.empty());
}

}  // namespace
}  // namespace truvo::platform
