/*
 * Where the record of a run goes besides the paper, from the command line:
 * the manifest (--manifest), the comparison with an earlier one
 * (--verify, --verify-report) and the catalogue (--catalogue,
 * catalogue_outputs.h). One instance for the whole program, brought
 * up with the machine and finished after the terminal is given back.
 */
#pragma once

#include <ctime>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/machine/machine.h"
#include "platform/record/run_record.h"

namespace platform {

// The record file (what: "manifest", "verify report") value names, relative
// to cwd, into path; staged beside its place, so its folder must take a new
// file. Empty, or the message that refuses it.
std::string RecordFileProblem(std::string_view what, std::string_view value,
                              const std::string& cwd, std::string& path);

// The manifest --verify reads, value relative to cwd; none, with what is
// expected, when value names none.
std::optional<std::string> VerifyManifestOf(std::string_view value, const std::string& cwd,
                                            std::string& expected);

// Before the screen is taken: reads the --verify manifest and readies the
// manifest (stamped now). Empty, or the message that refuses them.
std::string StartRecordOutputs(const MachineConfig& config, std::time_t now);

// Once the signal handlers are in place (after the machine's reset, which
// forgets sinks): opens the manifest's temporary file, keeps the record's
// files out of listings and attaches the outputs to the record keeper.
// Empty, or the message that refuses the manifest.
std::string OpenRecordOutputs();

// The sinks the record keeper is to feed (none without the options).
std::vector<RecordSink*> RecordOutputSinks();

// After the terminal is given back: ends the run for the sinks (as
// incomplete unless complete) if the keeper has not, renames the manifest
// into place, writes the verify report and prints what became of them on
// standard error; an early end says where the incomplete manifest went
// (beside a good one it keeps) and that the verify report was not written.
// Returns exit_status, or 1 instead of 0 when the run differs from the
// --verify manifest or a file could not be written, or the status of too
// little memory when the manifest's thread ran out of it.
int FinishRecordOutputs(bool complete, int exit_status);

// What an ending signal's handler runs for the record: finishes the
// manifest as incomplete and says where it and the verify report went.
void FinishRecordOutputsFromSignal();

// Removes what StartRecordOutputs and OpenRecordOutputs made, for a start
// that fails after them.
void AbandonRecordOutputs();

}  // namespace platform
