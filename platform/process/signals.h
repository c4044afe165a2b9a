/*
 * Signals on the host. Ending signals (SIGINT, SIGTERM, SIGHUP, SIGUSR1,
 * SIGUSR2, SIGALRM, SIGVTALRM, SIGPROF) give the terminal back and end the
 * process with 128 + the signal number; crash signals (SIGSEGV, SIGABRT,
 * SIGBUS, SIGFPE, SIGQUIT, SIGTRAP, SIGILL, SIGSYS, SIGXCPU, SIGXFSZ) give it
 * back and take the action they had before (the default one, or a
 * sanitizer's report); SIGPIPE is ignored, so a
 * printer pipe's write sees EPIPE; SIGWINCH marks a resize for the display.
 * SIGTSTP gives the terminal back and stops the process; SIGCONT, after any
 * stop, marks that the display must take the terminal again. The give-back in a
 * handler only writes prepared bytes and restores the saved terminal modes.
 * An ending signal's handler holds the other ending signals back while it
 * runs. The handlers act for the process that installed them only: in a
 * forked child that inherits them, a signal takes its default action.
 */
#pragma once

#include <signal.h>
#include <termios.h>

#include <string_view>

namespace platform {

// Installs the handlers for the signals above.
void InstallSignalHandlers();

// Sets what an ending signal's handler runs after the give-back, before the
// process ends; it may only make async-signal-safe calls.
void SetEndingSignalHook(void (*hook)());

// Holds the ending signals back while it lives; one that comes meanwhile is
// handled as soon as it ends (so a handler never sees state half made).
class EndingSignalsHeld {
 public:
  EndingSignalsHeld();
  ~EndingSignalsHeld();
  EndingSignalsHeld(const EndingSignalsHeld&) = delete;
  EndingSignalsHeld& operator=(const EndingSignalsHeld&) = delete;

 private:
  sigset_t previous_;
};

// Prepares the give-back a handler does: write reset_sequence to out_fd and
// restore saved on in_fd. The sequence is cut to 255 bytes.
void ArmTerminalGiveBack(int out_fd, int in_fd, const termios& saved,
                         std::string_view reset_sequence);

// The terminal has been given back normally: handlers leave it alone.
void DisarmTerminalGiveBack();

// Gives the terminal back as a handler does (prepared bytes and modes, no
// memory taken), for an end that cannot take the usual way.
void GiveTerminalBackNow();

// True when a resize was marked since the last call; clears the mark.
bool TakeResizeMark();

// Marks a resize, as SIGWINCH does.
void MarkResize();

// How the process was continued after a stop since the last call.
enum class ResumeMark {
  None,              // it was not stopped
  AfterOutsideStop,  // stopped from outside (SIGSTOP): the terminal was left as it was
  AfterGiveBack,     // stopped by SIGTSTP, whose handler gave the terminal back
};

// The resume since the last call, if any; clears the mark.
ResumeMark TakeResumeMark();

// Suspends the job as Ctrl+Z does in a shell: the terminal is given back
// (when the display has it) and the process group stops until it is continued.
void SuspendProcess();

}  // namespace platform
