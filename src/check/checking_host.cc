/*
 * Answers for a dry run whether an open, delete, rename or lock would succeed, without making the
 * change. Each check walks the name through the real host, real_, and then asks that host's own
 * permission and planning methods. Except for locks, the caller also passes DryRunNames, the names
 * it has only pretended to delete or rename, because the disk still shows those files as they
 * were. A refusal is raised as a DOS error, and otherwise the result describes what was found.
 */
#include "check/checking_host.h"

#include <algorithm>
#include <utility>

#include "platform/dos/dos_codes.h"

namespace truvo::check {

using namespace platform;

CheckingHost::CheckingHost(std::vector<std::string> environment, EnvLookup drives, ActAs act_as)
    : real_(std::move(environment), nullptr, std::move(drives), act_as) {}

ResolvedName CheckingHost::Resolve(std::string_view name, std::optional<Refusal>* refused) const {
  return real_.Names().Resolve(name, refused);
}

CheckingHost::OpenCheck CheckingHost::CheckOpen(std::string_view name, Access access,
                                                IfMissing if_missing, bool read_back,
                                                const DryRunNames& names) {
  // A file that changes between the walk and a later step is looked up afresh, at most kLookups
  // times. After that the open is refused as access denied.
  for (int lookup = 1; lookup <= PosixHost::kLookups; ++lookup) {
    WalkedName walked = real_.Names().Walk(name);
    OpenCheck check{.path = walked.path};
    // The disk may still hold a file that is gone for the dry run, so it is answered as missing:
    // an error under kFail, otherwise a check with exists left false.
    if (names.Gone(walked.path)) {
      if (if_missing == IfMissing::kFail) RaiseDos(dos::kFileNotFound);
      return check;
    }
    if (!walked.Reached() && if_missing == IfMissing::kAbsent) return check;
    if (!walked.Reached()) {
      // As Open: a link to nothing is not found, and nothing is made through it.
      if (if_missing == IfMissing::kFail || walked.Exists()) RaiseDos(dos::kFileNotFound);
      // Creating takes a directory this user may write in.
      real_.MayCreateIn(walked);
      return check;
    }
    check.exists = true;
    check.device = real_.CheckKind(walked, walked.st, access);
    // As the open: a run that becomes another user here looks the name up again as them.
    if (real_.Admit(walked, -1, walked.st)) continue;
    check.size = static_cast<std::uint64_t>(walked.st.st_size);
    // Opening for reading is itself the check of a read-only open.
    if (access != Access::kRead || !read_back) real_.MayOpen(walked, access);
    if (!read_back || check.device) return check;
    std::optional<Handle> read = real_.OpenWalked(walked, Access::kRead, if_missing);
    if (!read) continue;  // changed since the walk
    check.read = *read;
    return check;
  }
  RaiseDos(dos::kAccessDenied);
}

std::string CheckingHost::CheckDelete(std::string_view name, Handle only_if_open_as,
                                      const DryRunNames& names) {
  WalkedName walked = real_.Names().Walk(name);
  if (names.Gone(walked.path)) RaiseDos(dos::kFileNotFound);
  std::string path = walked.path;
  // A file the dry run renamed still has its old name on disk, so that one is tested, while the
  // path returned stays the new one.
  auto renamed = names.renamed.find(path);
  if (renamed != names.renamed.end()) walked = real_.Names().Walk(renamed->second);
  // An empty string means that Deletable said no without raising an error, so it must not be taken
  // for a path.
  return real_.Deletable(walked, only_if_open_as) ? path : std::string();
}

CheckingHost::RenamePaths CheckingHost::CheckRename(std::string_view name,
                                                    std::string_view new_name,
                                                    Handle only_if_open_as,
                                                    const DryRunNames& names) {
  // Comes first, so that a bad new name is refused even when the old file is gone.
  real_.CheckNewName(new_name);
  const WalkedName from = real_.Names().Walk(name);
  if (!from.Reached() || names.Gone(from.path)) return {platform::Renamed::kGone, "", ""};
  std::optional<PosixHost::RenamePlan> plan = real_.PlanRename(from, new_name, only_if_open_as);
  if (!plan) return {platform::Renamed::kOtherFile, "", ""};
  // A name the dry run deleted is free by then.
  std::erase_if(plan->spelled, [&](const std::string& path) { return names.Gone(path); });
  if (!plan->spelled.empty()) RaiseDos(dos::kAccessDenied);
  return RenamePaths{platform::Renamed::kRenamed, from.path, std::move(plan->to)};
}

CheckingHost::LockCheck CheckingHost::CheckLock(std::string_view name) {
  for (int lookup = 1; lookup <= PosixHost::kLookups; ++lookup) {
    WalkedName walked = real_.Names().Walk(name);
    std::optional<PosixHost::LockProbe> probe = real_.ProbeLock(walked);
    if (!probe) continue;  // changed since the walk
    return LockCheck{.name = std::string(name),
                     .path = walked.path,
                     .exists = probe->exists,
                     .held = probe->held};
  }
  RaiseDos(dos::kAccessDenied);
}

}  // namespace truvo::check
