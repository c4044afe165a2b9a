/*
 * Third-party decoders of untrusted images run apart, in a child process
 * forked for the work: limits on its memory, processor time and file sizes,
 * a session without a controlling terminal (its own, or the decoding
 * server's with a process group of its own: the terminal's signals do not
 * reach it), death with VORN, the ending signals at their
 * defaults and only the descriptors it needs: 0 its requests (or
 * /dev/null), 1 /dev/null, 2 a pipe whose first line says what the decoder
 * said, 3 its answers (a pipe, or a memory file the parent reads once the
 * child has ended), 4 the image's bytes. It answers in frames: a type
 * byte, a 32-bit little-endian length and that many bytes of payload, and
 * the parent checks every size it is given before it believes it.
 */
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace platform {

inline constexpr int kChildRequestFd = 0;
inline constexpr int kChildAnswerFd = 3;
inline constexpr int kChildImageFd = 4;

// The bytes of a frame's head: its type and its payload's length.
inline constexpr std::size_t kFrameHeadBytes = 5;

// One frame of an answer or a request.
struct Frame {
  std::uint8_t type = 0;
  std::vector<std::uint8_t> payload;
};

// What a child may take.
struct ChildLimits {
  std::uint64_t memory_bytes = 512ull << 20;  // address space beyond the parent's
  unsigned cpu_seconds = 30;
  std::uint64_t file_bytes = 1 << 20;  // the largest file it may write
  int quiet_seconds = 60;              // the longest wait for its next byte
  // When not 0, it answers into a memory file of at most this many bytes
  // (taken by TakeAnswer), which it may write whatever file_bytes says.
  std::uint64_t answer_file_bytes = 0;
};

// A copy of the first bytes of the open file fd in a memory file that is
// sealed against writing, growing and shrinking; -1 with reason.
int SealedCopyOfFile(int fd, std::uint64_t bytes, std::string& reason);

// The path by which a child opens its image: "/proc/self/fd/4".
std::string ChildImagePath();

// Appends a frame of type with payload to out.
void AppendFrame(std::vector<std::uint8_t>& out, std::uint8_t type,
                 std::span<const std::uint8_t> payload);

// Writes a frame to fd in the child; false when the parent has gone.
bool WriteFrame(int fd, std::uint8_t type, std::span<const std::uint8_t> payload);

// Reads a frame from fd in the child (a request); false at its end or on nonsense.
bool ReadRequest(int fd, Frame& frame, std::uint32_t most_bytes);

// Takes the frames of a whole answer held in memory, one at a time.
class FrameCursor {
 public:
  explicit FrameCursor(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}
  // The next frame's type and payload; false at the end, or when what is left
  // is no whole frame (Whole() then says false).
  bool Next(std::uint8_t& type, std::span<const std::uint8_t>& payload);
  bool Whole() const { return whole_; }

 private:
  std::span<const std::uint8_t> bytes_;
  std::size_t at_ = 0;
  bool whole_ = true;
};

// Little-endian numbers of a payload, read in turn and bounds-checked.
class PayloadReader {
 public:
  explicit PayloadReader(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}
  bool U8(std::uint8_t& value);
  bool U32(std::uint32_t& value);
  bool U64(std::uint64_t& value);
  // A string of a 32-bit length; at most most_bytes.
  bool Text(std::string& value, std::uint32_t most_bytes);
  bool Bytes(std::size_t count, std::span<const std::uint8_t>& value);
  bool AtEnd() const { return at_ == bytes_.size(); }

 private:
  std::span<const std::uint8_t> bytes_;
  std::size_t at_ = 0;
};

// Little-endian numbers and strings appended to a payload.
void PutU8(std::vector<std::uint8_t>& out, std::uint8_t value);
void PutU32(std::vector<std::uint8_t>& out, std::uint32_t value);
void PutU64(std::vector<std::uint8_t>& out, std::uint64_t value);
void PutText(std::vector<std::uint8_t>& out, const std::string& text);

// The words for a child that ended with the wait status status:
// "segmentation fault", "killed by its time limit", "exit status 3".
std::string ChildEndText(int status);

// A decoder's work that the decoding server can run: prepare is called in
// the server before its first child (loading the decoder's library, which
// every child then shares), run in a fresh child for each image.
struct ServedWork {
  void (*prepare)() = nullptr;
  int (*run)(const std::string& argument) = nullptr;
};

// Starts the decoding server: a small process forked now (at start-up,
// before any thread, while VORN holds little memory) that forks a fresh
// decoder child for each image, so VORN's own memory is never forked for
// one (nor copied on its next writes). It ends with VORN. False when it
// could not start; decoders are then forked from VORN itself.
bool StartDecoderServer();

// Ends the decoding server and waits for it (none runs afterwards).
void StopDecoderServer();

// A decoder running in a child process: started by Start or StartServed,
// its answers read by ReadFrame or ReadAll (from a pipe) or TakeAnswer
// (from a memory file), ended by Finish (or when it goes, killed).
class DecoderChild {
 public:
  DecoderChild() = default;
  DecoderChild(const DecoderChild&) = delete;
  DecoderChild& operator=(const DecoderChild&) = delete;
  ~DecoderChild();

  // Forks a child that runs work (its exit status) with image_fd as its
  // descriptor 4 (none when -1) and, with requests, a pipe from SendRequest
  // as its descriptor 0. False with reason when no child could be made.
  bool Start(int image_fd, bool requests, const ChildLimits& limits,
             const std::function<int()>& work, std::string& reason);

  // Starts work.run(argument) in a child the decoding server forks (VORN's
  // own child all the same), with image_fd as its descriptor 4 (none when
  // -1), set up as Start's are. Without a server, forks it from VORN as
  // Start does. False with reason when no child could be made.
  bool StartServed(int image_fd, const ChildLimits& limits, const ServedWork& work,
                   const std::string& argument, std::string& reason);

  // Sends a request frame; false when the child has gone.
  bool SendRequest(std::uint8_t type, std::span<const std::uint8_t> payload);

  // Reads the next answer frame, of at most most_bytes of payload; false
  // at the end of the answers, or on nonsense or silence (Fault() says).
  bool ReadFrame(Frame& frame, std::uint32_t most_bytes);

  // Reads all the answers up to their end, at most most_bytes of them;
  // false when there are more or the child falls silent (Fault() says).
  bool ReadAll(std::vector<std::uint8_t>& out, std::size_t most_bytes);

  // With an answer file: waits for the child's end, then seals its answer
  // file and gives its bytes (valid while this object lives and starts no
  // other child); false when it falls silent, is lost or its answer cannot
  // be held, or holds more than its bound (Fault() says).
  bool TakeAnswer(std::span<const std::uint8_t>& answer);

  // Ends the child and waits for it (killed when kill and it does not end
  // by itself at once). Empty when it exited with status 0 and no fault was
  // seen; else the words for what went wrong, with the first line of its
  // standard error.
  std::string Finish(bool kill);

  // What was wrong with the answers, or "".
  const std::string& Fault() const { return fault_; }

  bool Running() const { return pid_ > 0; }

  // The first line the child wrote on its standard error so far, cleaned
  // and cut short; "" when it said nothing.
  std::string FirstErrorLine() const;

 private:
  // Reads up to size bytes of answer, keeping standard error drained; 0 at
  // the end of the answers, -1 on silence or an error.
  long ReadAnswer(std::uint8_t* buffer, std::size_t size);
  bool ReadExactly(std::uint8_t* buffer, std::size_t size);
  // Keeps what it says on standard error, waiting up to wait_ms for its end.
  void DrainErrors(int wait_ms);
  // Waits for the child's end (killed when kill and it does not end within
  // a grace); its wait status, false when it was lost.
  bool WaitForEnd(bool kill, int& status, bool& killed_here);
  // Takes in the channels of a child just started and forgets the last one's.
  void Started(pid_t pid, int answers, int errors, int requests, const ChildLimits& limits);
  void ReleaseAnswer();

  pid_t pid_ = -1;
  int answers_ = -1;
  int answer_file_ = -1;
  std::uint64_t answer_file_bytes_ = 0;
  void* answer_map_ = nullptr;
  std::size_t answer_map_bytes_ = 0;
  bool ended_ = false;  // reaped by TakeAnswer, with end_status_
  int end_status_ = 0;
  int errors_ = -1;
  int requests_ = -1;
  int quiet_seconds_ = 60;
  std::string error_text_;
  std::string fault_;
};

}  // namespace platform
