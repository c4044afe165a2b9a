/*
 * LPT1 with a printer on the other end of the cable: a device process that
 * reads the printer's bytes from a pipe, interprets them as the printer would
 * and renders the pages as PDF or text. However VORN ends (normally, by a
 * run-time error, or killed by a signal), the device sees the end of the job,
 * finishes the last page and completes the document; VORN waits for it at a
 * normal end and reports its failure as a printer failure.
 *
 * A file is written as an unnamed file in the folder it lands in (through its
 * symbolic links), with the mode of the file it replaces, and linked in under
 * its name when the job is complete, so nothing of a job that fails or is
 * killed is left behind. Where the file system has no unnamed files, a
 * temporary ".NAME.XXXXXX" beside it stands in and is renamed or removed. The
 * folder is opened once, so it may be moved meanwhile. A destination that
 * exists and is not a regular file (a FIFO, /dev/null), and standard output,
 * are written directly.
 */
#pragma once

#include <sys/types.h>

#include <memory>
#include <optional>
#include <string>

#include "platform/pc/backends.h"
#include "platform/printer/pdf_writer.h"
#include "platform/printer/printer_destinations.h"
#include "platform/printer/printer_output.h"

namespace platform {

// What the device makes of the job.
struct RenderSettings {
  PrinterFormat format = PrinterFormat::Pdf;  // Pdf or Text
  Paper paper = Paper::Letter;
  PdfInfo info;
};

// Reads a printer job from input_fd to its end and writes its pages to
// output_fd in the settings' format. Returns the failure's reason, or empty.
std::string RenderPrinterJob(int input_fd, int output_fd, const RenderSettings& settings);

class RenderedDestination : public PrinterDestination {
 public:
  // Renders into the file at path (absolute); description names it in messages.
  static std::unique_ptr<RenderedDestination> ToFile(std::string path, std::string description,
                                                     RenderSettings settings,
                                                     bool screen_on_terminal);
  // Renders into a pipe to /bin/sh -c command, run in working_directory.
  static std::unique_ptr<RenderedDestination> ToCommand(std::string command,
                                                        std::string working_directory,
                                                        RenderSettings settings);
  // Renders onto standard output (--printer -).
  static std::unique_ptr<RenderedDestination> ToStandardOutput(RenderSettings settings,
                                                               bool screen_on_terminal);
  ~RenderedDestination() override;

  // Opens the output and starts the device; the creation time is taken now.
  bool Open() override;
  bool Write(std::string_view bytes) override;
  // Ends the job and waits for the device (and the command).
  bool Close() override;
  std::string Describe() const override { return description_; }
  std::string FailureReason() const override { return reason_; }
  const std::string& HostPath() const override { return path_; }
  int Descriptor() const override { return input_fd_; }
  int DevicePid() const override { return device_; }
  int DeviceCommandPid() const override { return command_ ? command_->Pid() : -1; }
  int DeviceFolder() const override { return folder_fd_; }
  std::string DeviceTemporaryName() const override { return temporary_name_; }

  // The temporary file being written, while there is a named one.
  std::string TemporaryPath() const;

 private:
  RenderedDestination() = default;
  bool OpenOutputFile(int& output_fd);
  // Opens the file the job is written to in the target's folder: unnamed where
  // the file system allows, else under a temporary name.
  bool OpenTemporaryFile(int& output_fd);
  // Waits for the device, if it runs; false with the reason when it failed.
  bool WaitForDevice();
  void CloseFolder();

  std::string path_;    // file target, as the notice names it
  std::string target_;  // the file behind path_'s links, which is replaced
  std::string description_;
  bool to_standard_output_ = false;
  bool screen_on_terminal_ = false;
  std::unique_ptr<PipeDestination> command_;  // command target
  RenderSettings settings_;
  int folder_fd_ = -1;                   // the target's folder, while the job is written into it
  std::string temporary_name_;           // the job's file's name there; empty: it has none yet
  std::string folder_path_;              // the folder's path when it was opened
  std::optional<FileIdentity> written_;  // the file being written, checked at the end
  int input_fd_ = -1;
  int status_fd_ = -1;
  pid_t device_ = -1;
  std::string reason_;
};

}  // namespace platform
