#pragma once

#include <cstdint>
#include <string_view>

namespace truvo {

class AreaTable;
enum class JamPaths;

// What a run does, in the order it does it.
enum class RunStep {
  kReadingExitSetting,
  kReadingJamPaths,
  kFindingHomeDirectory,
  kTakingLock,
  kReadingConfiguration,
  kReadingAreas,
  kExporting,
  kFinishingLeftOver,  // an earlier run's handed-over echotoss.log
  kHandingOver,
  kClosing,
};

// Told of what a run uses and does as it goes, for a check's report. An ordinary run has
// this one, which does nothing.
class RunObserver {
 public:
  virtual ~RunObserver() = default;
  // What the run does next (a failure from here on is a failure of this step).
  virtual void Step(RunStep /*step*/) {}
  // What echomail.jam names a base by, as TRUVO_PATHS says (unset: kDos).
  virtual void JamPathsSetting(JamPaths /*paths*/) {}
  // The entry the home directory comes from, before its value is taken.
  virtual void HomeVariable(std::string_view /*variable*/) {}
  // Its value, once taken (not told when it is too long to take).
  virtual void HomeValue(std::string_view /*value*/) {}
  virtual void HomeDirectory(std::string_view /*directory*/) {}
  virtual void ExportDirectory(std::string_view /*directory*/) {}
  // The number of records of messages.pb, before they are read.
  virtual void AreaRecords(std::uint64_t /*count*/) {}
  // A JAM area's record in messages.pb, as the next entry of the table is made from it.
  virtual void JamAreaRecord(std::uint32_t /*record*/) {}
  virtual void AreasRead(const AreaTable& /*table*/) {}
  // An earlier run's echotoss.log, found under the name it was handed over under.
  virtual void LeftOver(std::string_view /*name*/) {}
  // The handed-over file stays for the next run (a writer still has it open).
  virtual void LeftOverKept() {}
  // A tag of echotoss.log exported, then each area it matched (by entry number).
  virtual void TagExported(std::string_view /*tag*/) {}
  virtual void AreaMatched(std::uint32_t /*area*/) {}
  // The same tag exported `times` times more, one after another, matching no area (a run
  // of empty fields): as that many TagExported.
  virtual void TagsExported(std::string_view /*tag*/, std::uint64_t /*times*/) {}
  // A field of echotoss.log longer than any echo tag, read past: it matches no area.
  virtual void FieldReadPast(std::uint64_t /*line*/, std::uint64_t /*length*/) {}
  // What the failure that follows is about, when that is not a file.
  virtual void Subject(std::string_view /*subject*/) {}
};

// The observer of a run that nobody watches.
RunObserver& NoObserver();

}  // namespace truvo
