/*
 * The catalogue of one start of the program.
 */
#include "platform/host/catalogue_outputs.h"

#include <cstdio>
#include <filesystem>
#include <memory>
#include <system_error>

#include "platform/catalogue/catalogue_find.h"
#include "platform/catalogue/catalogue_schema.h"
#include "platform/catalogue/catalogue_writer.h"
#include "platform/dos/dos_state.h"
#include "platform/pc/keyboard.h"
#include "platform/text/host_messages.h"

namespace platform {

namespace {

struct CatalogueOutput {
  std::unique_ptr<CatalogueWriter> writer;
  bool created = false;  // its file was made at this start
};

CatalogueOutput output;

// The host directory a drive holds, for the catalogue to tell its disks by.
std::string HostDirectoryOfDrive(char letter) {
  if (letter < 'A' || letter > 'Z')
    return {};
  const DriveState& drive = dos_state.drives[static_cast<std::size_t>(letter - 'A')];
  const std::string* root = drive.volume ? drive.volume->HostRoot() : nullptr;
  return root != nullptr ? *root : std::string();
}

// A disk that has ended is committed before the program waits for a key.
void SettleCatalogueDisk() {
  if (output.writer)
    output.writer->SettleEndedDisk();
}

void RemoveCatalogueFiles(const std::string& path) {
  for (const char* suffix : {"", "-wal", "-shm"})
    std::remove((path + suffix).c_str());
}

}  // namespace

std::string StartCatalogueOutput(const MachineConfig& config, std::time_t now) {
  output = CatalogueOutput{};
  if (config.catalogue.empty())
    return {};
  const bool is_default = config.catalogue == kDefaultCatalogueName;
  const std::string path = is_default ? DefaultCataloguePath() : config.catalogue;
  if (path.empty())
    return std::string(kMessagePrefix) +
           "--catalogue default: there is no default catalogue (set VORN_CATALOGUE or HOME)";
  if (is_default) {
    // The default's folder is made for it.
    std::error_code ignored;
    std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ignored);
  }
  OpenedCatalogue opened = OpenCatalogueForWriting(path);
  if (!opened.problem.empty()) {
    if (opened.created) {
      opened.db.Close();
      RemoveCatalogueFiles(path);
    }
    return opened.problem;
  }
  std::vector<std::string> images;
  for (const BoxImage& image : config.box)
    images.push_back(image.path);
  output.created = opened.created;
  output.writer = std::make_unique<CatalogueWriter>(path, std::move(opened.db),
                                                    BoxOfImages(images), now, &HostDirectoryOfDrive);
  return {};
}

void OpenCatalogueOutput(std::vector<std::string>& record_files) {
  if (!output.writer)
    return;
  for (const char* suffix : {"", "-wal", "-shm", "-journal"})
    record_files.push_back(output.writer->Path() + suffix);
  AddBeforeKeyReadHook(&SettleCatalogueDisk);
  output.writer->Start();
}

RecordSink* CatalogueOutputSink() {
  return output.writer.get();
}

bool FinishCatalogueOutput(bool complete) {
  CatalogueWriter* writer = output.writer.get();
  if (writer == nullptr)
    return false;
  if (!writer->Ended())
    writer->RunEnded(complete);
  for (const std::string& note : writer->Notes())
    PrintHostMessage(note);
  for (const std::string& failure : writer->Failures())
    PrintHostMessage(failure);
  if (const std::uint32_t disks = writer->DisksRecorded(); disks > 0) {
    PrintHostMessage(std::to_string(disks) + (disks == 1 ? " disk" : " disks") +
                     " recorded in the catalogue " + writer->Path());
  }
  return !writer->Failures().empty();
}

void AbandonCatalogueOutput() {
  if (CatalogueWriter* writer = output.writer.get(); writer != nullptr && output.created) {
    writer->RunEnded(false);
    if (writer->DisksRecorded() == 0)
      RemoveCatalogueFiles(writer->Path());
  }
  output = CatalogueOutput{};
}

}  // namespace platform
