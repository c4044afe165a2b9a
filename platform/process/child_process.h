/*
 * The start of every child process of ours (the printer's command and
 * device, the decoders' children): forked with every signal held, so none
 * runs the program's handlers; in the child, the signals back at their
 * defaults, a process group or session of its own, its limits and only the
 * descriptors it is given, and only then the signals let in. The set-up is
 * made in the parent, so the child takes no memory for it.
 */
#pragma once

#include <signal.h>
#include <sys/resource.h>
#include <sys/types.h>

#include <span>

namespace platform {

// Holds back every signal while it lives, so a child forked meanwhile runs
// none of the program's handlers before it has put back the defaults.
class AllSignalsHeld {
 public:
  AllSignalsHeld();
  ~AllSignalsHeld();
  AllSignalsHeld(const AllSignalsHeld&) = delete;
  AllSignalsHeld& operator=(const AllSignalsHeld&) = delete;

 private:
  sigset_t previous_;
};

// Forks with every signal held (still held in the child, let in again in
// the parent); fork's result, with its errno.
pid_t ForkWithSignalsHeld();

// As ForkWithSignalsHeld, but the child is a child of this process's parent
// (clone's CLONE_PARENT): the parent waits for it, kills it and is told of
// its end. For a single-threaded process that forks for its parent.
pid_t ForkForParentWithSignalsHeld();

// One limit a child takes (setrlimit's resource and values).
struct ChildLimit {
  int resource = 0;
  rlim_t soft = 0;
  rlim_t hard = 0;
};

// What a child sets up at its start.
struct ChildSetUp {
  // A session of its own (without a controlling terminal); otherwise a
  // process group of its own.
  bool own_session = false;
  // When not 0: the pid that forked it, whose end kills it; it ends at once
  // when that one has gone already.
  pid_t parent = 0;
  // Signals an outside caller left ignored stay ignored (as a shell passes
  // them on), but SIGPIPE, which the program ignores for itself; otherwise
  // every signal at its default. Either way the program's handlers are gone.
  bool keep_ignored = false;
  std::span<const int> ignored = {};  // then ignored in the child
  std::span<const ChildLimit> limits = {};
  // Placed at 0, 1, 2 ... in order (the same one may be given twice), every
  // other descriptor closed; empty leaves the descriptors as they are.
  std::span<const int> descriptors = {};
};

// In a child of ForkWithSignalsHeld: the set-up, then every signal let in.
// False (errno set, signals still held) when a descriptor could not be
// placed; the child should then end.
bool SetUpChild(const ChildSetUp& set_up);

}  // namespace platform
