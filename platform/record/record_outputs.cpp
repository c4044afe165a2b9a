/*
 * The record's outputs for one start of the program.
 */
#include "platform/record/record_outputs.h"

#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>

#include "platform/catalogue/catalogue_find.h"
#include "platform/catalogue/catalogue_schema.h"
#include "platform/catalogue/catalogue_writer.h"
#include "platform/dos/dos_state.h"
#include "platform/host_messages.h"
#include "platform/printer/printer_destinations.h"
#include "platform/record/manifest_reader.h"
#include "platform/record/manifest_verify.h"
#include "platform/record/manifest_writer.h"
#include "platform/record/record_keeper.h"
#include "platform/record/staged_file.h"
#include "platform/signals.h"

namespace platform {

namespace {

struct RecordOutputs {
  std::unique_ptr<ManifestWriter> manifest;
  std::unique_ptr<ManifestVerifier> verifier;
  std::unique_ptr<CatalogueWriter> catalogue;
  bool catalogue_created = false;  // its file was made at this start
  std::string verify_path;
  std::string report_path;
  bool screen_on_terminal = false;  // a manifest file that is the screen is refused
  bool finished = false;
};

RecordOutputs outputs;

// The host directory a drive holds, for the catalogue to tell its disks by.
std::string HostDirectoryOfDrive(char letter) {
  if (letter < 'A' || letter > 'Z')
    return {};
  const DriveState& drive = machine.dos.drives[static_cast<std::size_t>(letter - 'A')];
  const std::string* root = drive.volume ? drive.volume->HostRoot() : nullptr;
  return root != nullptr ? *root : std::string();
}

// Opens the catalogue of --catalogue; empty, or the message that refuses it.
std::string StartCatalogue(const MachineConfig& config, std::time_t now) {
  const std::string path =
      config.catalogue == "default" ? DefaultCataloguePath() : config.catalogue;
  if (path.empty())
    return std::string(kMessagePrefix) +
           "--catalogue default: there is no default catalogue (set VORN_CATALOGUE or HOME)";
  if (config.catalogue == "default") {
    // The default's folder is made for it.
    std::error_code ignored;
    std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ignored);
  }
  OpenedCatalogue opened = OpenCatalogueForWriting(path);
  if (!opened.problem.empty()) {
    if (opened.created) {
      opened.db.Close();
      for (const char* suffix : {"", "-wal", "-shm"})
        std::remove((path + suffix).c_str());
    }
    return opened.problem;
  }
  std::vector<std::string> images;
  for (const BoxImage& image : config.box)
    images.push_back(image.path);
  outputs.catalogue_created = opened.created;
  outputs.catalogue = std::make_unique<CatalogueWriter>(
      path, std::move(opened.db), BoxOfImages(images), now, &HostDirectoryOfDrive);
  return {};
}

// Removes a catalogue file made at this start that holds no disk.
void RemoveCreatedCatalogue() {
  if (!outputs.catalogue || !outputs.catalogue_created)
    return;
  const std::string path = outputs.catalogue->Path();
  outputs.catalogue->RunEnded(false);
  if (outputs.catalogue->DisksRecorded() == 0) {
    for (const char* suffix : {"", "-wal", "-shm"})
      std::remove((path + suffix).c_str());
  }
}

// Writes the verify report; empty, or why it could not be.
std::string WriteVerifyReport(const std::string& path, const ManifestVerifier& verifier) {
  // A signal meanwhile waits, so no temporary file is left behind.
  const EndingSignalsHeld held;
  StagedFile report(path);
  if (!report.Open())
    return report.FailureReason();
  report.Write(VerifyReportCsv(verifier.All()));
  if (!report.Commit())
    return report.FailureReason();
  return {};
}

}  // namespace

std::string StartRecordOutputs(const MachineConfig& config, std::time_t now) {
  outputs = RecordOutputs{};
  if (!config.verify.empty()) {
    ManifestProblem problem;
    std::optional<Manifest> manifest = ReadManifest(config.verify, problem);
    if (!manifest) {
      std::string message = std::string(kMessagePrefix) + "--verify " + config.verify + ": ";
      if (problem.line > 0)
        message += "line " + std::to_string(problem.line) + ": ";
      return message + problem.reason;
    }
    outputs.verifier = std::make_unique<ManifestVerifier>(std::move(*manifest));
    outputs.verify_path = config.verify;
    outputs.report_path = config.verify_report;
  }
  if (!config.manifest.empty()) {
    const ManifestFormat format =
        config.manifest_format.value_or(ManifestFormatForName(config.manifest));
    outputs.manifest = std::make_unique<ManifestWriter>(config.manifest, format, now);
    outputs.screen_on_terminal = config.display == DisplayKind::Terminal;
  }
  if (!config.catalogue.empty()) {
    if (std::string problem = StartCatalogue(config, now); !problem.empty()) {
      outputs = RecordOutputs{};
      return problem;
    }
  }
  return {};
}

std::string OpenRecordOutputs() {
  // A signal waits until the temporary file is made and armed.
  const EndingSignalsHeld held;
  if (ManifestWriter* manifest = outputs.manifest.get()) {
    std::string problem;
    if (!manifest->Open())
      problem = manifest->FailureReason();
    else if (outputs.screen_on_terminal && PrinterFileIsTheScreen(manifest->Descriptor()))
      problem = kScreensTerminal;
    if (!problem.empty()) {
      const std::string message = std::string(kMessagePrefix) + "cannot write the manifest to " +
                                  manifest->Path() + ": " + problem;
      RemoveCreatedCatalogue();
      outputs = RecordOutputs{};
      return message;
    }
  }
  std::vector<std::string> files;
  if (outputs.manifest) {
    files.push_back(outputs.manifest->Path());
    if (!outputs.manifest->TemporaryPath().empty())
      files.push_back(outputs.manifest->TemporaryPath());
  }
  if (!outputs.report_path.empty())
    files.push_back(outputs.report_path);
  if (outputs.catalogue) {
    for (const char* suffix : {"", "-wal", "-shm", "-journal"})
      files.push_back(outputs.catalogue->Path() + suffix);
    outputs.catalogue->Start();
  }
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
  if (outputs.catalogue)
    sinks.push_back(outputs.catalogue.get());
  return sinks;
}

int FinishRecordOutputs(bool complete, int exit_status) {
  if (outputs.finished)
    return exit_status;
  // The outputs stay, finished: the record keeper holds them until its reset.
  outputs.finished = true;
  bool failed = false;
  if (ManifestWriter* manifest = outputs.manifest.get()) {
    if (!manifest->Ended())
      manifest->RunEnded(complete);
    if (manifest->Failed()) {
      PrintHostMessage("manifest not written: " + manifest->Path() + ": " +
                       manifest->FailureReason());
      failed = true;
    } else {
      PrintHostMessage(std::string(manifest->Complete() ? "manifest" : "incomplete manifest") +
                       " written to " + manifest->Path());
    }
  }
  bool differs = false;
  if (ManifestVerifier* verifier = outputs.verifier.get()) {
    if (!verifier->Ended())
      verifier->RunEnded(complete);
    PrintHostMessage(verifier->Summary(outputs.verify_path));
    differs = verifier->Complete() && verifier->Differences() > 0;
    if (!outputs.report_path.empty() && verifier->Complete()) {
      if (const std::string problem = WriteVerifyReport(outputs.report_path, *verifier);
          !problem.empty()) {
        PrintHostMessage("verify report not written: " + outputs.report_path + ": " + problem);
        failed = true;
      } else {
        PrintHostMessage("verify report written to " + outputs.report_path);
      }
    }
  }
  if (CatalogueWriter* catalogue = outputs.catalogue.get()) {
    if (!catalogue->Ended())
      catalogue->RunEnded(complete);
    for (const std::string& note : catalogue->Notes())
      PrintHostMessage(note);
    for (const std::string& failure : catalogue->Failures())
      PrintHostMessage(failure);
    failed = failed || !catalogue->Failures().empty();
    if (catalogue->DisksRecorded() > 0) {
      const std::uint32_t disks = catalogue->DisksRecorded();
      PrintHostMessage(std::to_string(disks) + (disks == 1 ? " disk" : " disks") +
                       " recorded in the catalogue " + catalogue->Path());
    }
  }
  if ((failed || differs) && exit_status == 0)
    return 1;
  return exit_status;
}

void AbandonRecordOutputs() {
  RemoveCreatedCatalogue();
  outputs = RecordOutputs{};
}

}  // namespace platform
