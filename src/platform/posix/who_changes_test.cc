// The rule itself, on facts made up here: who besides root can change a place, and what a
// root run does with it.
#include "platform/posix/who_changes.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace truvo::platform {
namespace {

// Both numbers appear literally in the texts that TheWhyNamesWhoElseCanChangeIt expects, so a
// change here needs the same change there. Neither may be 0, because root is never counted among
// the users who can change a place.
constexpr uid_t kU = 65534, kV = 33;
constexpr gid_t kOwnGroup = 65534;  // U's alone
constexpr gid_t kShared = 100;      // U's and V's
// Place gives this group an entry that says it is not listed. The number is also spelled out in an
// expected text at the end.
constexpr gid_t kUnlisted = 4711;   // no entry
constexpr gid_t kVsGroup = 33;      // V's alone

// The attribute's bytes for ACL entries of a tag, permissions and an id.
struct Entry {
  std::uint16_t tag, perm;
  std::uint32_t id;
};
// Each entry takes 2 + 2 + 4 = 8 bytes after the 4-byte version, so six entries make 52 bytes.
std::string AclBytes(std::initializer_list<Entry> entries) {
  // The length is given because a string built from the literal alone would end at the first zero
  // byte and hold one byte instead of four.
  std::string bytes("\x02\0\0\0", 4);
  auto put = [&](std::uint32_t value, int size) {
    // The shift binds tighter than the mask, so this takes the lowest byte first whatever the
    // machine's own byte order. The id 65534 (0xFFFE) comes out as FE FF 00 00.
    for (int i = 0; i < size; ++i) bytes += static_cast<char>(value >> (8 * i) & 0xFF);
  };
  for (const Entry& e : entries) {
    put(e.tag, 2);
    put(e.perm, 2);
    put(e.id, 4);
  }
  return bytes;
}
constexpr std::uint16_t kUserObj = 1, kUser = 2, kGroupObj = 4, kGroup = 8, kMask = 0x10,
                        kOther = 0x20;
// The id of entries that name nobody: the owner's, the owning group's, the mask's and others'.
constexpr std::uint32_t kNoId = 0xFFFFFFFF;

// Builds the facts in memory, without touching the file system or the group database, so the cases
// give the same result on every machine and need no root.
PlaceFacts Place(mode_t type, uid_t owner, gid_t group, mode_t mode,
                 std::optional<AclWriters> acl = std::nullopt) {
  PlaceFacts facts;
  facts.st.st_uid = owner;
  facts.st.st_gid = group;
  facts.st.st_mode = type | mode;
  facts.st.st_nlink = 1;
  // The parameter is moved from here, so the loop below has to read the ACL from the facts.
  // WritingGroups also needs the owner, group and mode set above.
  facts.acl = std::move(acl);
  // The databases as LookAt would have found them.
  for (gid_t g : WritingGroups(facts.st, facts.acl)) {
    if (g == kOwnGroup) facts.groups[g] = {true, "nogroup", {kU}};
    // Root is listed as a member on purpose: it must be dropped from the users, which leaves two,
    // and the reason is then kSeveralUsers.
    if (g == kShared) facts.groups[g] = {true, "users", {kU, kV, 0}};
    if (g == kVsGroup) facts.groups[g] = {true, "www-data", {kV}};
    // The entry exists but has listed false and no users, as for a group without an entry in the
    // databases. Group 0 matches none of these lines and gets no entry at all, yet its cases still
    // expect kGroupZero.
    if (g == kUnlisted) facts.groups[g] = {};
  }
  return facts;
}
// The default is no ACL, so the mode decides. That differs from an empty AclWriters, which is an
// ACL that lets nobody but the owner write.
PlaceFacts Dir(uid_t owner, gid_t group, mode_t mode, std::optional<AclWriters> acl = {}) {
  return Place(S_IFDIR, owner, group, mode, std::move(acl));
}
PlaceFacts File(uid_t owner, gid_t group, mode_t mode, std::optional<AclWriters> acl = {}) {
  return Place(S_IFREG, owner, group, mode, std::move(acl));
}

TEST(WhoChanges, AnAccessAclIsReadWithItsMask) {
  // The mask of 7 takes nothing away, so the entries' own write bit (2) decides: 7 for the user
  // and 6 for the named group have it, 5 for the owning group does not.
  const AclWriters one = ParseAccessAcl(AclBytes({{kUserObj, 7, kNoId},
                                                  {kUser, 7, kU},
                                                  {kGroupObj, 5, kNoId},
                                                  {kGroup, 6, kShared},
                                                  {kMask, 7, kNoId},
                                                  {kOther, 5, kNoId}}));
  EXPECT_FALSE(one.unreadable);
  EXPECT_FALSE(one.owning_group);
  EXPECT_EQ(one.users, std::vector<uid_t>{kU});
  EXPECT_EQ(one.groups, std::vector<gid_t>{kShared});
  // A mask without write leaves only the owner and others, the mode's.
  const AclWriters masked = ParseAccessAcl(
      AclBytes({{kUserObj, 7, kNoId}, {kUser, 7, kU}, {kGroupObj, 7, kNoId}, {kMask, 5, kNoId}}));
  // The entries grant 7, but 7 & 5 = 5 has no write bit left.
  EXPECT_TRUE(masked.users.empty());
  EXPECT_FALSE(masked.owning_group);
  // Without a mask entry the owning group's permissions count as they stand, and 6 includes write.
  const AclWriters minimal =
      ParseAccessAcl(AclBytes({{kUserObj, 7, kNoId}, {kGroupObj, 6, kNoId}, {kOther, 4, kNoId}}));
  EXPECT_TRUE(minimal.owning_group);
  // Besides the empty value, these are a version other than 2, an unknown tag, and a 12-byte value
  // cut to 9, which leaves 5 of the entry's 8 bytes.
  for (const std::string& bad :
       {std::string(), std::string("\x01\0\0\0", 4), AclBytes({{0x40, 7, 1}}),
        AclBytes({{kUser, 7, kU}}).substr(0, 9)}) {
    // The sizes 0, 4, 12 and 9 all differ, so the printed size tells which input failed.
    EXPECT_TRUE(ParseAccessAcl(bad).unreadable) << bad.size();
  }
}

// Where a place has an ACL, the mode's group bits are its mask and do not say that the owning
// group may write. So 0775 with group 0 is refused without an ACL, but with an ACL for U alone it
// gives kBecomes. A link's own 0777 counts for nothing either: only its owner and its directory
// decide.
TEST(WhoChanges, EachPlaceGetsItsVerdict) {
  // The writers are filled in directly rather than parsed from bytes, so a fault in ParseAccessAcl
  // cannot upset these cases.
  AclWriters for_u;
  for_u.users = {kU};
  AclWriters for_both;
  for_both.users = {kU, kV};
  AclWriters for_own_group;
  for_own_group.groups = {kOwnGroup};
  AclWriters owning_group_only;
  owning_group_only.owning_group = true;
  AclWriters unreadable;
  unreadable.unreadable = true;
  struct Case {
    const char* what;
    PlaceFacts place;
    // Given for the files and links only. The same 01777 directory is root's alone when judged
    // itself, but as the holder of root's file it leads to kMovedIn, while U's file in it still
    // gives kBecomes.
    std::optional<PlaceFacts> holder;
    // None means the run is still root. A place of root's alone stays kRootAlone even after the
    // run has become U.
    std::optional<uid_t> acting;
    Standing standing;
    // 0 unless the standing is kBecomes.
    uid_t user;
    Reason reason;
  } cases[] = {
      {"root's 0755", Dir(0, 0, 0755), {}, {}, Standing::kRootAlone, 0, Reason::kNone},
      {"root's, group 0 may write",
       Dir(0, 0, 0775),
       {},
       {},
       Standing::kRefused,
       0,
       Reason::kGroupZero},
      {"root's, others may write", Dir(0, 0, 0757), {}, {}, Standing::kRefused, 0, Reason::kOthers},
      {"root's sticky, as /tmp", Dir(0, 0, 01777), {}, {}, Standing::kRootAlone, 0, Reason::kNone},
      {"root's, U's own group may write",
       Dir(0, kOwnGroup, 0775),
       {},
       {},
       Standing::kBecomes,
       kU,
       Reason::kNone},
      {"root's, a group of two may write",
       Dir(0, kShared, 0775),
       {},
       {},
       Standing::kRefused,
       0,
       Reason::kSeveralUsers},
      {"root's, an unlisted group may write",
       Dir(0, kUnlisted, 0770),
       {},
       {},
       Standing::kRefused,
       0,
       Reason::kUnlistedGroup},
      {"U's", Dir(kU, kOwnGroup, 0755), {}, {}, Standing::kBecomes, kU, Reason::kNone},
      {"U's, U's own group may write",
       Dir(kU, kOwnGroup, 0775),
       {},
       {},
       Standing::kBecomes,
       kU,
       Reason::kNone},
      {"U's, as U", Dir(kU, kOwnGroup, 0700), {}, kU, Standing::kBecomes, kU, Reason::kNone},
      {"U's, a group of two may write",
       Dir(kU, kShared, 0775),
       {},
       {},
       Standing::kRefused,
       0,
       Reason::kSeveralUsers},
      {"U's, V's group may write",
       Dir(kU, kVsGroup, 0770),
       {},
       {},
       Standing::kRefused,
       0,
       Reason::kSeveralUsers},
      {"U's, group 0 may write",
       Dir(kU, 0, 0770),
       {},
       {},
       Standing::kRefused,
       0,
       Reason::kGroupZero},
      {"V's, as U", Dir(kV, kVsGroup, 0755), {}, kU, Standing::kRefused, 0, Reason::kSecondUser},
      {"root's, as U", Dir(0, 0, 0755), {}, kU, Standing::kRootAlone, 0, Reason::kNone},
      {"root's, V's group may write, as U",
       Dir(0, kVsGroup, 0775),
       {},
       kU,
       Standing::kRefused,
       0,
       Reason::kSecondUser},
      {"root's, an ACL for U",
       Dir(0, 0, 0775, for_u),
       {},
       {},
       Standing::kBecomes,
       kU,
       Reason::kNone},
      {"root's, an ACL for U and V",
       Dir(0, 0, 0775, for_both),
       {},
       {},
       Standing::kRefused,
       0,
       Reason::kSeveralUsers},
      {"root's, an ACL for U's own group",
       Dir(0, 0, 0775, for_own_group),
       {},
       {},
       Standing::kBecomes,
       kU,
       Reason::kNone},
      {"root's, an ACL whose owning group writes",
       Dir(0, 0, 0775, owning_group_only),
       {},
       {},
       Standing::kRefused,
       0,
       Reason::kGroupZero},
      {"root's, group bits but an ACL that lets none write",
       Dir(0, 0, 0775, AclWriters{}),
       {},
       {},
       Standing::kRootAlone,
       0,
       Reason::kNone},
      {"root's, an ACL that cannot be read",
       Dir(0, 0, 0755, unreadable),
       {},
       {},
       Standing::kRefused,
       0,
       Reason::kUnreadableAcl},
      {"U's, an ACL for V",
       Dir(kU, kOwnGroup, 0775, AclWriters{false, {kV}, {}, false}),
       {},
       {},
       Standing::kRefused,
       0,
       Reason::kSeveralUsers},
      {"root's file in root's directory",
       File(0, 0, 0644),
       Dir(0, 0, 0755),
       {},
       Standing::kRootAlone,
       0,
       Reason::kNone},
      {"root's file in a sticky directory anyone may write",
       File(0, 0, 0644),
       Dir(0, 0, 01777),
       {},
       Standing::kRefused,
       0,
       Reason::kMovedIn},
      {"root's link in a sticky directory anyone may write",
       Place(S_IFLNK, 0, 0, 0777),
       Dir(0, 0, 01777),
       {},
       Standing::kRefused,
       0,
       Reason::kMovedIn},
      {"root's link in root's directory",
       Place(S_IFLNK, 0, 0, 0777),
       Dir(0, 0, 0755),
       {},
       Standing::kRootAlone,
       0,
       Reason::kNone},
      {"root's file in U's directory",
       File(0, 0, 0644),
       Dir(kU, kOwnGroup, 0755),
       {},
       Standing::kBecomes,
       kU,
       Reason::kNone},
      {"root's file in a directory of a group of two",
       File(0, 0, 0644),
       Dir(0, kShared, 0775),
       {},
       Standing::kRefused,
       0,
       Reason::kSeveralUsers},
      {"root's file that U's group may write",
       File(0, kOwnGroup, 0664),
       Dir(0, 0, 0755),
       {},
       Standing::kBecomes,
       kU,
       Reason::kNone},
      {"U's file in a sticky directory",
       File(kU, kOwnGroup, 0644),
       Dir(0, 0, 01777),
       {},
       Standing::kBecomes,
       kU,
       Reason::kNone},
      {"root's file others may write",
       File(0, 0, 0646),
       Dir(0, 0, 0755),
       {},
       Standing::kRefused,
       0,
       Reason::kOthers},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // An absent holder becomes a null pointer. Otherwise the pointer leads into the case itself,
    // which outlives the call.
    const Verdict v = Judge(ChangersOf(c.place, c.holder ? &*c.holder : nullptr), c.acting);
    EXPECT_EQ(v.standing, c.standing);
    EXPECT_EQ(v.user, c.user);
    EXPECT_EQ(v.reason, c.reason);
    // The text must be empty exactly when there is no reason, so kBecomes gives none either,
    // although another user can change the place.
    EXPECT_EQ(v.Why().empty(), c.reason == Reason::kNone) << v.Why();
  }
}

// Why, as a report shows it: who else can change the place.
TEST(WhoChanges, TheWhyNamesWhoElseCanChangeIt) {
  AclWriters for_both;
  for_both.users = {kU, kV};
  // Users are named in the order met, here the ACL's, so 65534 comes before 33.
  EXPECT_EQ(Judge(ChangersOf(Dir(0, 0, 0775, for_both), nullptr), std::nullopt).Why(),
            "uid 65534 and uid 33 can change it");
  // V alone can change this directory, which a run still root would answer by becoming V. It is
  // refused only because the run already acts as U, so the text names both.
  EXPECT_EQ(Judge(ChangersOf(Dir(kV, kVsGroup, 0755), nullptr), kU).Why(),
            "uid 33 can change it, and the run acts as uid 65534");
  // Others have only 5 in 0775, so the group's write bit is the sole cause of the refusal.
  EXPECT_EQ(Judge(ChangersOf(Dir(0, kUnlisted, 0775), nullptr), std::nullopt).Why(),
            "group 4711 may write it, and no user of that group is listed besides root");
}

}  // namespace
}  // namespace truvo::platform
