/*
 * Bringing the virtual PC up on the host and taking it down: back-ends chosen
 * from the configuration, signal handlers, and at the end the terminal given
 * back before LPT1 is closed and the closing messages are printed on
 * standard error.
 */
#include "platform/host/host.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <string>

#include "platform/catalogue/catalogue_find.h"
#include "platform/dos/dos.h"
#include "platform/host/progress_line.h"
#include "platform/host/record_outputs.h"
#include "platform/images/decoder_child.h"
#include "platform/machine/mount_table.h"
#include "platform/pc/clock.h"
#include "platform/pc/key_script.h"
#include "platform/pc/program_end.h"
#include "platform/pc/screen_refresh.h"
#include "platform/pool/sum_pool.h"
#include "platform/printer/printer.h"
#include "platform/printer/printer_state.h"
#include "platform/process/signals.h"
#include "platform/record/record_keeper.h"
#include "platform/terminal/terminal_display.h"
#include "platform/terminal/terminal_keys.h"
#include "platform/text/content_sums.h"
#include "platform/text/host_messages.h"

namespace platform {

namespace {

constexpr int kPrinterErrorCode = 160;

// Ends the program before the screen is taken.
[[noreturn]] void FailToStart(const std::string& message) {
  AbandonRecordOutputs();
  PrintHostMessage(message);
  std::exit(2);
}

// The refusal of a first argument that names a host directory no drive
// holds, with the mapping that would catalogue it; empty when there is none.
std::string PathOnNoDriveError(const MachineConfig& config) {
  const std::string& directory = FirstParamOnNoDrive();
  if (directory.empty())
    return {};
  // C: when it is free to be mapped, as it is the drive a run starts on.
  char letter = 'C';
  const auto mapped = [&](char candidate) {
    return std::any_of(config.drives.begin(), config.drives.end(),
                       [&](const DriveMapping& mapping) { return mapping.letter == candidate; });
  };
  while (letter < 'Z' && mapped(letter))
    ++letter;
  return config.arguments.front() + " is on no drive; map it: --drive " + std::string(1, letter) +
         "=" + ShellWord(directory);
}

bool RunHasImages(const MachineConfig& config) {
  return std::any_of(config.drives.begin(), config.drives.end(),
                     [](const DriveMapping& mapping) { return mapping.image; });
}

// Whether the run takes sums: of every image's files, of host files with --hash.
bool RunTakesSums(const MachineConfig& config) {
  return config.hash_contents || RunHasImages(config);
}

// What an ending signal finishes: the printout, then the manifest.
void FinishFilesFromSignal() {
  PushPrinterBufferFromSignal();
  FinishRecordOutputsFromSignal();
}

// The program ran to its end: no run-time error, break or failure report.
// (Status 1 without a report is a whole catalogue with parts left unread.)
bool PrintoutIsComplete(const ProgramEnd& end, int exit_status) {
  return end.report.empty() && !end.keep_last_screen && (exit_status == 0 || exit_status == 1);
}

}  // namespace

void StartMachine(const MachineConfig& config) {
  if (const std::string error = SourceDateEpochError(std::getenv("SOURCE_DATE_EPOCH"));
      !error.empty()) {
    FailToStart(error);
  }
  // Forked while VORN is small and has no threads, before any image is opened.
  if (RunHasImages(config))
    StartDecoderServer();
  ResetMachine(config);
  if (const std::string error = PathOnNoDriveError(config); !error.empty())
    FailToStart(error);
  if (const std::string error = HostDriveStartProblem(); !error.empty())
    FailToStart(error);
  if (RunTakesSums(config)) {
    if (const std::string error = ContentSumsProblem(); !error.empty())
      FailToStart(error);
  }
  const bool terminal = config.display == DisplayKind::Terminal;
  // Headless, delays and tones are for no one: they pass without sleeping.
  pc_state.clock = std::make_unique<SystemClock>(/*real_waits=*/terminal);
  printer_state.destination = MakePrinterDestination(config);
  if (const std::string error = StartRecordOutputs(config, pc_state.clock->Now()); !error.empty())
    FailToStart(error);

  if (terminal && (!isatty(STDIN_FILENO) || !isatty(STDOUT_FILENO))) {
    FailToStart(
        "needs a terminal on standard input and output (or --display none to run without a "
        "screen)");
  }

  // The script is read before the terminal is taken, so a bad one leaves it untouched.
  std::unique_ptr<KeySource> keys;
  if (config.key_script) {
    const KeyScript script = ParseKeyScript(*config.key_script);
    if (!script.error.empty())
      FailToStart(script.error);
    std::unique_ptr<KeySource> fallback;
    if (terminal)
      fallback = std::make_unique<TerminalKeySource>();
    keys = std::make_unique<ScriptKeySource>(script.keys, std::move(fallback));
  } else if (terminal) {
    keys = std::make_unique<TerminalKeySource>();
  }

  if (terminal) {
    auto display = std::make_unique<TerminalDisplay>();
    std::string error;
    if (!display->TryStart(error))
      FailToStart(error);
    pc_state.display = std::move(display);
  } else {
    pc_state.display = std::make_unique<DisplayBackend>();
  }
  pc_state.keys = std::move(keys);
  SetEndingSignalHook(&FinishFilesFromSignal);
  InstallSignalHandlers();
  // The manifest's file is made once an ending signal can finish it.
  if (const std::string error = OpenRecordOutputs(); !error.empty())
    HaltWithMessage(2, error);
}

int StopMachine(const ProgramEnd& end, bool keep_last_screen) {
  // Nothing is summed ahead any more; what is under way ends first.
  SumPool::Shared().StopAll();
  // A terminal without an alternate screen keeps what it shows last.
  RefreshScreen();
  if (pc_state.display)
    pc_state.display->Stop(keep_last_screen);
  pc_state.display = std::make_unique<DisplayBackend>();
  // Without a screen the last one is still printed, so a failure report shows.
  if (keep_last_screen && machine.config.display == DisplayKind::None) {
    std::fputs(ScreenAsText(pc_state).c_str(), stdout);
  }

  int exit_status = end.exit_code;
  std::string report = end.report;
  // The program ended by itself (status 0, or 1 for a catalogue with gaps or
  // a failure report) rather than by a run-time error, a break or a signal.
  const bool own_end = end.exit_code <= 1 && end.report.empty();
  // The last bytes go out and a pipe or the printer device is waited for:
  // a failure there is a failed printer write.
  if (!ClosePrinter() && own_end) {
    report = RunErrorReport(kPrinterErrorCode, PrinterFailurePlace());
    exit_status = kPrinterErrorCode;
  }
  // The record's sinks learn whether the run reached its end.
  RecordRunEnded(PrintoutIsComplete(end, exit_status));
  ClearProgressLine();
  std::fflush(stdout);
  if (!report.empty())
    std::fprintf(stderr, "%s\n", EscapeControls(report).c_str());
  if (!end.message.empty())
    PrintHostMessage(end.message);
  if (const std::string notice = PrintoutNotice(PrintoutIsComplete(end, exit_status));
      !notice.empty()) {
    PrintHostMessage(notice);
  }
  return FinishRecordOutputs(PrintoutIsComplete(end, end.exit_code), exit_status);
}

int RunFindFromCommandLine(const CommandLine& command_line) {
  FindRequest request = command_line.find_request;
  const std::string& given = command_line.config.catalogue;
  request.catalogue = given.empty() || given == kDefaultCatalogueName ? DefaultCataloguePath() : given;
  if (request.catalogue.empty()) {
    PrintHostMessage("--find: no catalogue: give --catalogue FILE, or set VORN_CATALOGUE or HOME");
    return 2;
  }
  return RunFind(request, stdout);
}

int StopMachineForLackOfMemory() {
  constexpr std::string_view kMessage = "not enough memory";
  try {
    return StopMachine(ProgramEnd{kOutOfMemoryStatus, {}, std::string(kMessage), false}, false);
  } catch (const std::bad_alloc&) {
    // Not even the usual end could be had: the terminal back and the message
    // out without taking memory.
    GiveTerminalBackNow();
    constexpr std::string_view kLine = "vorn: not enough memory\n";
    if (::write(STDERR_FILENO, kLine.data(), kLine.size()) < 0) {
    }
    return kOutOfMemoryStatus;
  }
}

}  // namespace platform
