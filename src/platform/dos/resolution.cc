#include "platform/dos/resolution.h"

#include "platform/dos/dos_codes.h"
#include "platform/dos/names.h"

namespace truvo::platform {

bool OnDrive(std::string_view name, char current_drive) {
  return DriveOf(name) != 0 || current_drive != 0;
}

char StartDrive(std::string_view name, char current_drive) {
  if (const char drive = DriveOf(name)) return drive;
  // The root of the current drive, as under DOS: never the host's own root when the
  // board lives on a drive.
  if (!name.empty() && IsSeparator(name[0])) return current_drive;
  return 0;
}

NameStart StartOf(std::string_view name, const EnvLookup& env, char current_drive) {
  auto drive_directory = [&env](char letter) {
    auto directory = env(DriveVariable(letter));
    if (!directory || directory->empty()) RaiseDos(dos::kInvalidDrive);
    return *directory;
  };
  if (const char drive = StartDrive(name, current_drive)) {
    return {StartsAt::kDriveRoot, drive_directory(drive), true,
            DriveOf(name) != 0 ? name.substr(2) : name};
  }
  if (!name.empty() && IsSeparator(name[0])) return {StartsAt::kHostRoot, "", false, name};
  return {StartsAt::kCurrentDirectory, "", current_drive != 0, name};
}

Step StepOf(std::string_view component, bool on_drive, std::size_t depth) {
  if (component == ".") return Step::kStay;
  if (component != "..") return Step::kEnter;
  if (!on_drive) return Step::kParent;
  if (depth == 0) RaiseDos(dos::kPathNotFound);
  return Step::kBack;
}

const std::string* CaseVariant(std::string_view component,
                               const std::vector<std::string>& entries) {
  const std::string* best = nullptr;
  for (const std::string& entry : entries) {
    if (BetterCaseVariant(component, entry, best)) best = &entry;
  }
  return best;
}

bool BetterCaseVariant(std::string_view component, std::string_view entry,
                       const std::string* best) {
  if (best != nullptr && *best == component) return false;
  if (entry == component) return true;
  return EqualIgnoringAsciiCase(entry, component) && (best == nullptr || entry < *best);
}

}  // namespace truvo::platform
