/*
 * The record's outputs for one start of the program.
 */
#include "platform/host/record_outputs.h"

#include <unistd.h>

#include <memory>
#include <optional>

#include "platform/dos/dos_state.h"
#include "platform/host/catalogue_outputs.h"
#include "platform/host/host.h"
#include "platform/manifest/manifest_reader.h"
#include "platform/manifest/manifest_verify.h"
#include "platform/manifest/manifest_writer.h"
#include "platform/manifest/staged_file.h"
#include "platform/pc/keyboard.h"
#include "platform/printer/printer.h"
#include "platform/printer/printer_destinations.h"
#include "platform/process/signals.h"
#include "platform/record/record_keeper.h"
#include "platform/text/file_paths.h"
#include "platform/text/host_messages.h"

namespace platform {

namespace {

struct RecordOutputs {
  std::unique_ptr<ManifestWriter> manifest;
  std::unique_ptr<ManifestVerifier> verifier;
  std::string verify_path;
  std::string report_path;
  bool screen_on_terminal = false;  // a manifest file that is the screen is refused
  bool finished = false;
};

RecordOutputs outputs;

// What an ending signal's handler says of the verify report, prepared.
std::string report_signal_note;

// Writes the verify report; empty, or why it could not be.
std::string WriteVerifyReport(const std::string& path, ManifestVerifier& verifier) {
  // A signal meanwhile waits, so no temporary file is left behind; a
  // special file (whose reader may not read) is not held for.
  std::optional<EndingSignalsHeld> held;
  held.emplace();
  StagedFile report(path);
  if (!report.Open())
    return report.FailureReason();
  if (report.Special())
    held.reset();
  std::string reason;
  if (!verifier.WriteReport([&](std::string_view rows) { report.Write(rows); }, reason)) {
    report.Abandon();
    return reason;
  }
  if (!report.Commit())
    return report.FailureReason();
  return {};
}

}  // namespace

std::string RecordFileProblem(std::string_view what, std::string_view value,
                              const std::string& cwd, std::string& path) {
  path = value.empty() ? std::string() : AbsoluteFilePath(value, cwd);
  if (value.empty() || path.back() == '/')
    return std::string(kMessagePrefix) + "cannot write the " + std::string(what) + " to " +
           Quoted(value) + ": " + "it names no file";
  const std::string problem = PrinterFileProblem(path, PrinterFormat::Pdf);
  if (problem.empty())
    return {};
  return std::string(kMessagePrefix) + "cannot write the " + std::string(what) + " to " +
         std::string(value) + ": " + problem;
}

std::optional<std::string> VerifyManifestOf(std::string_view value, const std::string& cwd,
                                            std::string& expected) {
  if (value.empty()) {
    expected = "a manifest VORN wrote";
    return std::nullopt;
  }
  return AbsoluteFilePath(value, cwd);
}

std::string StartRecordOutputs(const MachineConfig& config, std::time_t now) {
  outputs = RecordOutputs{};
  if (!config.verify.empty()) {
    ManifestProblem problem;
    auto file = std::make_unique<ManifestFile>();
    std::optional<Manifest> index = file->Open(config.verify, problem);
    const std::string message = std::string(kMessagePrefix) + "--verify " + config.verify + ": ";
    if (!index) {
      if (problem.line > 0)
        return message + "line " + std::to_string(problem.line) + ": " + problem.reason;
      return message + problem.reason;
    }
    outputs.verifier = std::make_unique<ManifestVerifier>(std::move(*index), std::move(file));
    if (std::string reason; !outputs.verifier->KeepShownOnly(!config.verify_report.empty(), reason)) {
      outputs = RecordOutputs{};
      return message + reason;
    }
    outputs.verify_path = config.verify;
    outputs.report_path = config.verify_report;
  }
  if (!config.manifest.empty()) {
    const ManifestFormat format =
        config.manifest_format.value_or(ManifestFormatForName(config.manifest));
    outputs.manifest = std::make_unique<ManifestWriter>(config.manifest, format, now);
    AddBeforeKeyReadHook(&WriteActiveManifestRows);
    outputs.screen_on_terminal = config.display == DisplayKind::Terminal;
  }
  if (std::string problem = StartCatalogueOutput(config, now); !problem.empty()) {
    outputs = RecordOutputs{};
    return problem;
  }
  return {};
}

std::string OpenRecordOutputs() {
  // A signal waits until the temporary file is made and armed.
  const EndingSignalsHeld held;
  if (ManifestWriter* manifest = outputs.manifest.get()) {
    std::string problem;
    if (!manifest->Open())
      problem = manifest->File().FailureReason();
    else if (outputs.screen_on_terminal && PrinterFileIsTheScreen(manifest->File().Descriptor()))
      problem = kScreensTerminal;
    if (!problem.empty()) {
      const std::string message = std::string(kMessagePrefix) + "cannot write the manifest to " +
                                  manifest->File().Path() + ": " + problem;
      AbandonCatalogueOutput();
      outputs = RecordOutputs{};
      return message;
    }
  }
  std::vector<std::string> files;
  if (outputs.manifest) {
    files.push_back(outputs.manifest->File().Path());
    if (outputs.manifest->File().Target() != outputs.manifest->File().Path())
      files.push_back(outputs.manifest->File().Target());
    if (!outputs.manifest->File().TemporaryPath().empty())
      files.push_back(outputs.manifest->File().TemporaryPath());
  }
  if (!outputs.report_path.empty()) {
    files.push_back(outputs.report_path);
    report_signal_note =
        HostMessage("verify report not written to " + outputs.report_path + ": the run ended early") +
        "\n";
  }
  OpenCatalogueOutput(files);
  KeepRecordFilesOutOfListings(std::move(files));
  for (RecordSink* sink : RecordOutputSinks())
    AddRecordSink(sink);
  return {};
}

std::vector<RecordSink*> RecordOutputSinks() {
  std::vector<RecordSink*> sinks;
  if (outputs.manifest)
    sinks.push_back(outputs.manifest.get());
  if (outputs.verifier)
    sinks.push_back(outputs.verifier.get());
  if (RecordSink* catalogue = CatalogueOutputSink())
    sinks.push_back(catalogue);
  return sinks;
}

int FinishRecordOutputs(bool complete, int exit_status) {
  if (outputs.finished)
    return exit_status;
  // The outputs stay, finished: the record keeper holds them until its reset.
  outputs.finished = true;
  bool failed = false;
  bool out_of_memory = false;
  if (ManifestWriter* manifest = outputs.manifest.get()) {
    if (!manifest->Ended())
      manifest->RunEnded(complete);
    out_of_memory = manifest->OutOfMemory();
    if (manifest->Failed()) {
      PrintHostMessage("manifest not written: " + manifest->File().Path() + ": " +
                       manifest->File().FailureReason());
      failed = true;
    } else if (manifest->Complete()) {
      PrintHostMessage("manifest written to " + manifest->File().Path());
    } else {
      PrintHostMessage(manifest->EarlyEndNote());
    }
  }
  if (ManifestVerifier* verifier = outputs.verifier.get()) {
    if (!verifier->Ended())
      verifier->RunEnded(complete && !out_of_memory);
    PrintHostMessage(verifier->Summary(outputs.verify_path));
    exit_status = StatusAfterVerify(*verifier, exit_status);
    if (!outputs.report_path.empty() && !verifier->Complete()) {
      PrintHostMessage("verify report not written to " + outputs.report_path +
                       ": the run ended early");
    } else if (!outputs.report_path.empty()) {
      if (const std::string problem = WriteVerifyReport(outputs.report_path, *verifier);
          !problem.empty()) {
        PrintHostMessage("verify report not written: " + outputs.report_path + ": " + problem);
        failed = true;
      } else {
        PrintHostMessage("verify report written to " + outputs.report_path);
      }
    }
  }
  if (FinishCatalogueOutput(complete && !out_of_memory))
    failed = true;
  // A thread of the manifest's that ran out of memory ends the program so,
  // once everything else is said.
  if (out_of_memory && exit_status != kOutOfMemoryStatus) {
    PrintHostMessage("not enough memory");
    return kOutOfMemoryStatus;
  }
  if (failed && exit_status == 0)
    return 1;
  return exit_status;
}

void FinishRecordOutputsFromSignal() {
  FinishStagedFileFromSignal();
  if (!report_signal_note.empty() &&
      ::write(STDERR_FILENO, report_signal_note.data(), report_signal_note.size()) < 0) {
  }
}

void AbandonRecordOutputs() {
  AbandonCatalogueOutput();
  outputs = RecordOutputs{};
  report_signal_note.clear();
}

}  // namespace platform
