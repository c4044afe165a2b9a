// Decoders in a child process, and the frames they answer in.
#include "platform/images/decoder_child.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "platform/process/child_process.h"
#include "platform/process/host_file_writes.h"

// The address sanitizers reserve more address space than any limit allows.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define VORN_ADDRESS_SPACE_UNLIMITED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || \
    __has_feature(memory_sanitizer)
#define VORN_ADDRESS_SPACE_UNLIMITED 1
#endif
#endif

namespace platform {

namespace {

constexpr std::size_t kCopyChunk = 256 * 1024;
constexpr std::size_t kErrorTextBytes = 4096;
constexpr std::size_t kErrorLineBytes = 200;
constexpr int kChildDescriptors = 5;
constexpr int kGraceMs = 500;
constexpr int kAnswerPipeBytes = 1 << 20;

// The address space the process has now, from /proc/self/statm; 0 unknown.
std::uint64_t AddressSpaceBytes() {
  const int fd = open("/proc/self/statm", O_RDONLY | O_CLOEXEC);
  if (fd < 0)
    return 0;
  char text[128] = {};
  const ssize_t got = read(fd, text, sizeof text - 1);
  close(fd);
  if (got <= 0)
    return 0;
  return std::strtoull(text, nullptr, 10) * static_cast<std::uint64_t>(sysconf(_SC_PAGESIZE));
}

// The child's own start (process/child_process.h): a session without the
// terminal (its own; a served child is in the server's already, so a
// process group of its own there), its limits, its descriptors at 0 to 4
// and the rest closed, the signal actions at their defaults before any
// signal is let through.
void BecomeDecoder(int requests, int errors, int answers, int image, const ChildLimits& limits,
                   std::uint64_t parent_space_bytes, pid_t parent, bool served) {
  // glibc's fatal messages go to standard error, not the terminal.
  setenv("LIBC_FATAL_STDERR_", "1", 1);
  ChildLimit child_limits[4] = {
      {RLIMIT_CPU, limits.cpu_seconds, limits.cpu_seconds + 1},
      {RLIMIT_FSIZE, std::max(limits.file_bytes, limits.answer_file_bytes),
       std::max(limits.file_bytes, limits.answer_file_bytes)},
      {RLIMIT_CORE, 0, 0},
  };
  std::size_t limit_count = 3;
#ifndef VORN_ADDRESS_SPACE_UNLIMITED
  if (parent_space_bytes > 0) {
    const rlim_t space = parent_space_bytes + limits.memory_bytes;
    child_limits[limit_count++] = {RLIMIT_AS, space, space};
  }
#else
  (void)parent_space_bytes;
#endif
  const int null = open("/dev/null", O_RDWR);
  const int descriptors[kChildDescriptors] = {requests >= 0 ? requests : null, null, errors,
                                              answers, image >= 0 ? image : null};
  ChildSetUp set_up;
  set_up.own_session = !served;
  set_up.parent = parent;
  set_up.limits = std::span<const ChildLimit>(child_limits, limit_count);
  set_up.descriptors = descriptors;
  if (!SetUpChild(set_up))
    _exit(126);
}

std::uint32_t LoadU32(const std::uint8_t* p) {
  return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
         static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

void CloseFd(int& fd) {
  if (fd >= 0)
    close(fd);
  fd = -1;
}

// A decoder child's life after the fork: its set-up, then work (its exit
// status), ended without running anything of VORN's.
[[noreturn]] void RunDecoder(int requests, int errors, int answers, int image,
                             const ChildLimits& limits, std::uint64_t parent_space_bytes,
                             pid_t parent, bool served, const std::function<int()>& work) {
  BecomeDecoder(requests, errors, answers, image, limits, parent_space_bytes, parent, served);
  int status = 1;
  try {
    status = work();
  } catch (const std::bad_alloc&) {
    static const char kMessage[] = "not enough memory\n";
    WriteAll(STDERR_FILENO, reinterpret_cast<const std::uint8_t*>(kMessage), sizeof kMessage - 1);
    status = 3;
  } catch (...) {
    status = 4;
  }
  _exit(status);
}

// The channel a child answers on, {the parent's end, the child's}: a pipe
// with room for a floppy's answer at once where the system allows it, or
// with limits.answer_file_bytes a memory file that both hold. False with
// errno.
bool MakeAnswerChannel(const ChildLimits& limits, int (&ends)[2]) {
  if (limits.answer_file_bytes == 0) {
    if (pipe2(ends, O_CLOEXEC) != 0)
      return false;
    fcntl(ends[1], F_SETPIPE_SZ, kAnswerPipeBytes);
    return true;
  }
  ends[0] = memfd_create("vorn-answer", MFD_CLOEXEC | MFD_ALLOW_SEALING);
  if (ends[0] < 0)
    return false;
  ends[1] = fcntl(ends[0], F_DUPFD_CLOEXEC, 0);
  return ends[1] >= 0;
}

// ---- The decoding server ----
//
// VORN and the server talk over a socket pair of sealed packets. VORN's
// request 'W': prepare and run (the functions' addresses, valid in the
// server as it is a fork of VORN), the limits and the argument, with the
// child's answer and error pipes and its image (when given) passed along.
// The server forks the child as VORN's own (CLONE_PARENT), so VORN waits
// for it, kills it and reads its end as for a child it forked itself, and
// answers 'P' with its pid (0 and the errno when none could be made). It
// ends when VORN's end of the socket closes.

constexpr std::uint8_t kServeRequest = 'W';
constexpr std::uint8_t kStartedAnswer = 'P';
constexpr std::size_t kLargestServerMessage = 4096;
constexpr int kServerSocketFd = 3;
constexpr int kServerAnswerMs = 5000;

struct DecoderServer {
  pid_t pid = -1;
  int socket = -1;
};
DecoderServer decoder_server;

bool SendMessage(int socket, std::span<const std::uint8_t> bytes, std::span<const int> fds) {
  iovec part{const_cast<std::uint8_t*>(bytes.data()), bytes.size()};
  msghdr message{};
  message.msg_iov = &part;
  message.msg_iovlen = 1;
  alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int) * 4)] = {};
  if (!fds.empty()) {
    message.msg_control = control;
    message.msg_controllen = CMSG_SPACE(sizeof(int) * fds.size());
    cmsghdr* header = CMSG_FIRSTHDR(&message);
    header->cmsg_level = SOL_SOCKET;
    header->cmsg_type = SCM_RIGHTS;
    header->cmsg_len = CMSG_LEN(sizeof(int) * fds.size());
    std::memcpy(CMSG_DATA(header), fds.data(), sizeof(int) * fds.size());
  }
  ssize_t sent;
  do {
    sent = sendmsg(socket, &message, MSG_NOSIGNAL);
  } while (sent < 0 && errno == EINTR);
  return sent == static_cast<ssize_t>(bytes.size());
}

// Receives one message of at most bytes.size() bytes and at most fds.size()
// descriptors (made close-on-exec); its size, 0 at the other end's close,
// -1 on an error or a message cut short. fd_count says how many came.
ssize_t ReceiveMessage(int socket, std::span<std::uint8_t> bytes, std::span<int> fds,
                       std::size_t& fd_count) {
  iovec part{bytes.data(), bytes.size()};
  msghdr message{};
  message.msg_iov = &part;
  message.msg_iovlen = 1;
  alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int) * 4)] = {};
  message.msg_control = control;
  message.msg_controllen = sizeof control;
  ssize_t got;
  do {
    got = recvmsg(socket, &message, MSG_CMSG_CLOEXEC);
  } while (got < 0 && errno == EINTR);
  fd_count = 0;
  if (got < 0)
    return got;
  for (cmsghdr* header = CMSG_FIRSTHDR(&message); header != nullptr;
       header = CMSG_NXTHDR(&message, header)) {
    if (header->cmsg_level != SOL_SOCKET || header->cmsg_type != SCM_RIGHTS)
      continue;
    const std::size_t count = (header->cmsg_len - CMSG_LEN(0)) / sizeof(int);
    for (std::size_t i = 0; i < count; ++i) {
      int fd = -1;
      std::memcpy(&fd, CMSG_DATA(header) + i * sizeof(int), sizeof fd);
      if (fd_count < fds.size())
        fds[fd_count++] = fd;
      else
        close(fd);
    }
  }
  if ((message.msg_flags & (MSG_TRUNC | MSG_CTRUNC)) != 0) {
    for (std::size_t i = 0; i < fd_count; ++i)
      close(fds[i]);
    fd_count = 0;
    return -1;
  }
  return got;
}

// The server's loop: a request, its child forked for VORN, its pid told;
// until VORN goes.
[[noreturn]] void ServeDecoders(int socket, pid_t vorn) {
  for (;;) {
    std::uint8_t request[kLargestServerMessage];
    int passed[4] = {-1, -1, -1, -1};
    std::size_t passed_count = 0;
    const ssize_t got = ReceiveMessage(socket, request, passed, passed_count);
    if (got <= 0)
      _exit(0);
    PayloadReader reader(std::span<const std::uint8_t>(request, static_cast<std::size_t>(got)));
    std::uint8_t type = 0, with_image = 0;
    std::uint64_t prepare = 0, run = 0;
    std::uint32_t cpu_seconds = 0;
    ChildLimits limits;
    std::string argument;
    const bool sound = reader.U8(type) && type == kServeRequest && reader.U64(prepare) &&
                       reader.U64(run) && reader.U64(limits.memory_bytes) &&
                       reader.U32(cpu_seconds) && reader.U64(limits.file_bytes) &&
                       reader.U8(with_image) && reader.Text(argument, kLargestServerMessage) &&
                       reader.AtEnd() && run != 0 && passed_count == 2u + (with_image != 0);
    limits.cpu_seconds = cpu_seconds;
    if (!sound)
      _exit(1);  // VORN sends nothing else
    if (prepare != 0)
      reinterpret_cast<void (*)()>(prepare)();
    const auto work = reinterpret_cast<int (*)(const std::string&)>(run);
    const std::uint64_t space = AddressSpaceBytes();
    const pid_t child = ForkForParentWithSignalsHeld();
    if (child == 0) {
      RunDecoder(-1, passed[1], passed[0], with_image != 0 ? passed[2] : -1, limits, space, vorn,
                 true, [&] { return work(argument); });
    }
    const int fork_error = errno;
    for (std::size_t i = 0; i < passed_count; ++i)
      close(passed[i]);
    std::vector<std::uint8_t> answer;
    PutU8(answer, kStartedAnswer);
    PutU32(answer, static_cast<std::uint32_t>(child < 0 ? 0 : child));
    PutU32(answer, static_cast<std::uint32_t>(child < 0 ? fork_error : 0));
    if (!SendMessage(socket, answer, {}))
      _exit(0);
  }
}

void ForgetDecoderServer() {
  CloseFd(decoder_server.socket);
  if (decoder_server.pid > 0) {
    kill(decoder_server.pid, SIGKILL);
    while (waitpid(decoder_server.pid, nullptr, 0) < 0 && errno == EINTR) {
    }
  }
  decoder_server = {};
}

// The server's answer to a request: the child's pid, or 0 and the errno of
// the fork that failed. False (the server forgotten) when it is lost,
// silent for long or answers nonsense.
bool StartedAnswer(std::uint32_t& child, std::uint32_t& error) {
  pollfd one{decoder_server.socket, POLLIN, 0};
  int ready;
  do {
    ready = poll(&one, 1, kServerAnswerMs);
  } while (ready < 0 && errno == EINTR);
  std::uint8_t answer[16];
  int passed[4];
  std::size_t passed_count = 0;
  const ssize_t got =
      ready > 0 ? ReceiveMessage(decoder_server.socket, answer, passed, passed_count) : -1;
  for (std::size_t i = 0; i < passed_count; ++i)
    close(passed[i]);
  PayloadReader reader(
      std::span<const std::uint8_t>(answer, got > 0 ? static_cast<std::size_t>(got) : 0));
  std::uint8_t type = 0;
  if (got <= 0 || !reader.U8(type) || type != kStartedAnswer || !reader.U32(child) ||
      !reader.U32(error) || !reader.AtEnd()) {
    ForgetDecoderServer();
    return false;
  }
  return true;
}

}  // namespace

bool StartDecoderServer() {
  if (decoder_server.pid > 0)
    return true;
  int pair[2] = {-1, -1};
  if (socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, pair) != 0)
    return false;
  const pid_t parent = getpid();
  const pid_t server = ForkWithSignalsHeld();
  if (server == 0) {
    const int null = open("/dev/null", O_RDWR);
    const int descriptors[] = {null, null, null, pair[1]};
    ChildSetUp set_up;
    set_up.own_session = true;
    set_up.parent = parent;
    set_up.descriptors = descriptors;
    if (!SetUpChild(set_up))
      _exit(126);
    ServeDecoders(kServerSocketFd, parent);
  }
  close(pair[1]);
  if (server < 0) {
    close(pair[0]);
    return false;
  }
  decoder_server.pid = server;
  decoder_server.socket = pair[0];
  return true;
}

void StopDecoderServer() {
  CloseFd(decoder_server.socket);
  if (decoder_server.pid > 0) {
    while (waitpid(decoder_server.pid, nullptr, 0) < 0 && errno == EINTR) {
    }
  }
  decoder_server = {};
}

int SealedCopyOfFile(int fd, std::uint64_t bytes, std::string& reason) {
  const int copy = memfd_create("vorn-image", MFD_CLOEXEC | MFD_ALLOW_SEALING);
  if (copy < 0) {
    reason = std::string("cannot make a private copy of it: ") + std::strerror(errno);
    return -1;
  }
  std::vector<std::uint8_t> chunk(static_cast<std::size_t>(std::min<std::uint64_t>(bytes, kCopyChunk)));
  std::uint64_t done = 0;
  while (done < bytes) {
    const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(bytes - done, chunk.size()));
    const ssize_t got = pread(fd, chunk.data(), want, static_cast<off_t>(done));
    if (got < 0 && errno == EINTR)
      continue;
    if (got < 0) {
      reason = std::string("cannot be read: ") + std::strerror(errno);
      close(copy);
      return -1;
    }
    if (got == 0)
      break;
    if (!WriteAll(copy, chunk.data(), static_cast<std::size_t>(got))) {
      reason = std::string("cannot make a private copy of it: ") + std::strerror(errno);
      close(copy);
      return -1;
    }
    done += static_cast<std::uint64_t>(got);
  }
  if (fcntl(copy, F_ADD_SEALS, F_SEAL_WRITE | F_SEAL_GROW | F_SEAL_SHRINK | F_SEAL_SEAL) != 0) {
    reason = std::string("cannot seal a private copy of it: ") + std::strerror(errno);
    close(copy);
    return -1;
  }
  return copy;
}

std::string ChildImagePath() {
  return "/proc/self/fd/" + std::to_string(kChildImageFd);
}

void PutU8(std::vector<std::uint8_t>& out, std::uint8_t value) {
  out.push_back(value);
}

void PutU32(std::vector<std::uint8_t>& out, std::uint32_t value) {
  for (int shift = 0; shift < 32; shift += 8)
    out.push_back(static_cast<std::uint8_t>(value >> shift));
}

void PutU64(std::vector<std::uint8_t>& out, std::uint64_t value) {
  for (int shift = 0; shift < 64; shift += 8)
    out.push_back(static_cast<std::uint8_t>(value >> shift));
}

void PutText(std::vector<std::uint8_t>& out, const std::string& text) {
  PutU32(out, static_cast<std::uint32_t>(text.size()));
  out.insert(out.end(), text.begin(), text.end());
}

void AppendFrame(std::vector<std::uint8_t>& out, std::uint8_t type,
                 std::span<const std::uint8_t> payload) {
  out.push_back(type);
  PutU32(out, static_cast<std::uint32_t>(payload.size()));
  out.insert(out.end(), payload.begin(), payload.end());
}

bool WriteFrame(int fd, std::uint8_t type, std::span<const std::uint8_t> payload) {
  std::vector<std::uint8_t> head;
  AppendFrame(head, type, {});
  const std::uint32_t size = static_cast<std::uint32_t>(payload.size());
  for (int i = 0; i < 4; ++i)
    head[1 + i] = static_cast<std::uint8_t>(size >> (8 * i));
  return WriteAll(fd, head.data(), head.size()) && WriteAll(fd, payload.data(), payload.size());
}

bool ReadRequest(int fd, Frame& frame, std::uint32_t most_bytes) {
  const auto read_exactly = [fd](std::uint8_t* buffer, std::size_t size) {
    while (size > 0) {
      const ssize_t got = read(fd, buffer, size);
      if (got < 0 && errno == EINTR)
        continue;
      if (got <= 0)
        return false;
      buffer += got;
      size -= static_cast<std::size_t>(got);
    }
    return true;
  };
  std::uint8_t head[kFrameHeadBytes];
  if (!read_exactly(head, sizeof head))
    return false;
  const std::uint32_t size = LoadU32(head + 1);
  if (size > most_bytes)
    return false;
  frame.type = head[0];
  frame.payload.resize(size);
  return read_exactly(frame.payload.data(), size);
}

bool FrameCursor::Next(std::uint8_t& type, std::span<const std::uint8_t>& payload) {
  if (at_ == bytes_.size())
    return false;
  if (bytes_.size() - at_ < kFrameHeadBytes) {
    whole_ = false;
    return false;
  }
  const std::uint32_t size = LoadU32(&bytes_[at_ + 1]);
  if (bytes_.size() - at_ - kFrameHeadBytes < size) {
    whole_ = false;
    return false;
  }
  type = bytes_[at_];
  payload = bytes_.subspan(at_ + kFrameHeadBytes, size);
  at_ += kFrameHeadBytes + size;
  return true;
}

bool PayloadReader::U8(std::uint8_t& value) {
  if (bytes_.size() - at_ < 1)
    return false;
  value = bytes_[at_++];
  return true;
}

bool PayloadReader::U32(std::uint32_t& value) {
  if (bytes_.size() - at_ < 4)
    return false;
  value = LoadU32(&bytes_[at_]);
  at_ += 4;
  return true;
}

bool PayloadReader::U64(std::uint64_t& value) {
  std::uint32_t low = 0;
  std::uint32_t high = 0;
  if (bytes_.size() - at_ < 8 || !U32(low) || !U32(high))
    return false;
  value = std::uint64_t{high} << 32 | low;
  return true;
}

bool PayloadReader::Text(std::string& value, std::uint32_t most_bytes) {
  std::uint32_t size = 0;
  std::span<const std::uint8_t> bytes;
  if (!U32(size) || size > most_bytes || !Bytes(size, bytes))
    return false;
  value.assign(bytes.begin(), bytes.end());
  return true;
}

bool PayloadReader::Bytes(std::size_t count, std::span<const std::uint8_t>& value) {
  if (bytes_.size() - at_ < count)
    return false;
  value = bytes_.subspan(at_, count);
  at_ += count;
  return true;
}

std::string ChildEndText(int status) {
  if (WIFEXITED(status))
    return "exit status " + std::to_string(WEXITSTATUS(status));
  if (!WIFSIGNALED(status))
    return "an unknown end";
  switch (WTERMSIG(status)) {
    case SIGSEGV:
      return "segmentation fault";
    case SIGBUS:
      return "bus error";
    case SIGFPE:
      return "arithmetic fault";
    case SIGILL:
      return "illegal instruction";
    case SIGABRT:
      return "aborted";
    case SIGXCPU:
      return "killed by its time limit";
    case SIGXFSZ:
      return "killed by its file size limit";
    case SIGKILL:
      return "killed";
    case SIGPIPE:
      return "broken pipe";
    default:
      return "killed by signal " + std::to_string(WTERMSIG(status));
  }
}

DecoderChild::~DecoderChild() {
  if (pid_ > 0)
    Finish(true);
  ReleaseAnswer();
}

bool DecoderChild::Start(int image_fd, bool requests, const ChildLimits& limits,
                         const std::function<int()>& work, std::string& reason) {
  int answer_ends[2] = {-1, -1};
  int error_pipe[2] = {-1, -1};
  int request_pipe[2] = {-1, -1};
  const auto give_up = [&](const char* what) {
    reason = std::string(what) + ": " + std::strerror(errno);
    for (int* fd : {&answer_ends[0], &answer_ends[1], &error_pipe[0], &error_pipe[1],
                    &request_pipe[0], &request_pipe[1]})
      CloseFd(*fd);
    return false;
  };
  if (!MakeAnswerChannel(limits, answer_ends) || pipe2(error_pipe, O_CLOEXEC) != 0 ||
      (requests && pipe2(request_pipe, O_CLOEXEC) != 0))
    return give_up("cannot start its decoder");
  const std::uint64_t space = AddressSpaceBytes();
  const pid_t parent = getpid();
  // Nothing is delivered between the fork and the child's own actions.
  const pid_t child = ForkWithSignalsHeld();
  if (child == 0)
    RunDecoder(request_pipe[0], error_pipe[1], answer_ends[1], image_fd, limits, space, parent,
               false, work);
  const int fork_error = errno;
  if (child < 0) {
    errno = fork_error;
    return give_up("cannot start its decoder");
  }
  CloseFd(answer_ends[1]);
  CloseFd(error_pipe[1]);
  CloseFd(request_pipe[0]);
  Started(child, answer_ends[0], error_pipe[0], request_pipe[1], limits);
  return true;
}

bool DecoderChild::StartServed(int image_fd, const ChildLimits& limits, const ServedWork& work,
                               const std::string& argument, std::string& reason) {
  const auto fork_here = [&] {
    return Start(image_fd, false, limits, [&work, &argument] { return work.run(argument); },
                 reason);
  };
  if (decoder_server.pid <= 0)
    return fork_here();
  int answer_ends[2] = {-1, -1};
  int error_pipe[2] = {-1, -1};
  if (!MakeAnswerChannel(limits, answer_ends) || pipe2(error_pipe, O_CLOEXEC) != 0) {
    reason = std::string("cannot start its decoder: ") + std::strerror(errno);
    for (int* fd : {&answer_ends[0], &answer_ends[1], &error_pipe[0], &error_pipe[1]})
      CloseFd(*fd);
    return false;
  }
  std::vector<std::uint8_t> request;
  PutU8(request, kServeRequest);
  PutU64(request, reinterpret_cast<std::uintptr_t>(work.prepare));
  PutU64(request, reinterpret_cast<std::uintptr_t>(work.run));
  PutU64(request, limits.memory_bytes);
  PutU32(request, limits.cpu_seconds);
  PutU64(request, std::max(limits.file_bytes, limits.answer_file_bytes));
  PutU8(request, image_fd >= 0 ? 1 : 0);
  PutText(request, argument);
  const int passed[3] = {answer_ends[1], error_pipe[1], image_fd};
  const bool sent = request.size() <= kLargestServerMessage &&
                    SendMessage(decoder_server.socket, request,
                                std::span<const int>(passed, image_fd >= 0 ? 3 : 2));
  CloseFd(answer_ends[1]);
  CloseFd(error_pipe[1]);
  std::uint32_t child = 0, error = 0;
  if (!sent || !StartedAnswer(child, error) || child == 0) {
    CloseFd(answer_ends[0]);
    CloseFd(error_pipe[0]);
    if (!sent)
      ForgetDecoderServer();
    if (sent && error != 0 && decoder_server.pid > 0) {
      reason = std::string("cannot start its decoder: ") + std::strerror(static_cast<int>(error));
      return false;
    }
    return fork_here();  // the server is lost: children are forked here from now on
  }
  Started(static_cast<pid_t>(child), answer_ends[0], error_pipe[0], -1, limits);
  return true;
}

void DecoderChild::Started(pid_t pid, int answers, int errors, int requests,
                           const ChildLimits& limits) {
  ReleaseAnswer();
  pid_ = pid;
  if (limits.answer_file_bytes != 0) {
    answer_file_ = answers;
    answer_file_bytes_ = limits.answer_file_bytes;
  } else {
    answers_ = answers;
  }
  errors_ = errors;
  requests_ = requests;
  quiet_seconds_ = limits.quiet_seconds;
  ended_ = false;
  error_text_.clear();
  fault_.clear();
}

void DecoderChild::ReleaseAnswer() {
  if (answer_map_ != nullptr)
    munmap(answer_map_, answer_map_bytes_);
  answer_map_ = nullptr;
  answer_map_bytes_ = 0;
}

bool DecoderChild::SendRequest(std::uint8_t type, std::span<const std::uint8_t> payload) {
  if (requests_ < 0)
    return false;
  // A child that has gone must not end VORN by SIGPIPE: the write sees EPIPE.
  sigset_t pipe_signal;
  sigset_t previous;
  sigemptyset(&pipe_signal);
  sigaddset(&pipe_signal, SIGPIPE);
  pthread_sigmask(SIG_BLOCK, &pipe_signal, &previous);
  const bool sent = WriteFrame(requests_, type, payload);
  if (!sent) {
    // Take the SIGPIPE the write raised before the signal is let through.
    const timespec none{0, 0};
    sigtimedwait(&pipe_signal, nullptr, &none);
  }
  pthread_sigmask(SIG_SETMASK, &previous, nullptr);
  return sent;
}

void DecoderChild::DrainErrors(int wait_ms) {
  char chunk[1024];
  while (errors_ >= 0) {
    pollfd one{errors_, POLLIN, 0};
    const int ready = poll(&one, 1, wait_ms);
    if (ready < 0 && errno == EINTR)
      continue;
    if (ready <= 0)
      return;
    const ssize_t got = read(errors_, chunk, sizeof chunk);
    if (got < 0 && errno == EINTR)
      continue;
    if (got <= 0) {
      CloseFd(errors_);
      return;
    }
    const std::size_t room = kErrorTextBytes - std::min(kErrorTextBytes, error_text_.size());
    error_text_.append(chunk, std::min(room, static_cast<std::size_t>(got)));
    if (wait_ms == 0)
      return;
  }
}

long DecoderChild::ReadAnswer(std::uint8_t* buffer, std::size_t size) {
  while (answers_ >= 0) {
    pollfd fds[2] = {{answers_, POLLIN, 0}, {errors_, POLLIN, 0}};
    const int ready = poll(fds, errors_ >= 0 ? 2 : 1, quiet_seconds_ * 1000);
    if (ready < 0 && errno == EINTR)
      continue;
    if (ready <= 0) {
      fault_ = ready == 0 ? "it fell silent for " + std::to_string(quiet_seconds_) + " s"
                          : std::string("its answer cannot be read: ") + std::strerror(errno);
      return -1;
    }
    if (errors_ >= 0 && fds[1].revents != 0)
      DrainErrors(0);
    if (fds[0].revents == 0)
      continue;
    const ssize_t got = read(answers_, buffer, size);
    if (got < 0 && errno == EINTR)
      continue;
    if (got < 0) {
      fault_ = std::string("its answer cannot be read: ") + std::strerror(errno);
      return -1;
    }
    return static_cast<long>(got);
  }
  return 0;
}

bool DecoderChild::ReadExactly(std::uint8_t* buffer, std::size_t size) {
  while (size > 0) {
    const long got = ReadAnswer(buffer, size);
    if (got <= 0)
      return false;
    buffer += got;
    size -= static_cast<std::size_t>(got);
  }
  return true;
}

bool DecoderChild::ReadFrame(Frame& frame, std::uint32_t most_bytes) {
  std::uint8_t head[kFrameHeadBytes];
  const long first = ReadAnswer(head, 1);
  if (first <= 0)
    return false;
  if (!ReadExactly(head + 1, sizeof head - 1)) {
    if (fault_.empty())
      fault_ = "its answer ends inside a frame";
    return false;
  }
  const std::uint32_t size = LoadU32(head + 1);
  if (size > most_bytes) {
    fault_ = "it answered a frame of " + std::to_string(size) + " bytes, more than " +
             std::to_string(most_bytes);
    return false;
  }
  frame.type = head[0];
  frame.payload.resize(size);
  if (!ReadExactly(frame.payload.data(), size)) {
    if (fault_.empty())
      fault_ = "its answer ends inside a frame";
    return false;
  }
  return true;
}

bool DecoderChild::ReadAll(std::vector<std::uint8_t>& out, std::size_t most_bytes) {
  out.clear();
  std::vector<std::uint8_t> chunk(64 * 1024);
  while (true) {
    const long got = ReadAnswer(chunk.data(), chunk.size());
    if (got < 0)
      return false;
    if (got == 0)
      return true;
    if (out.size() + static_cast<std::size_t>(got) > most_bytes) {
      fault_ = "it answered more than " + std::to_string(most_bytes) + " bytes";
      return false;
    }
    out.insert(out.end(), chunk.begin(), chunk.begin() + got);
  }
}

bool DecoderChild::TakeAnswer(std::span<const std::uint8_t>& answer) {
  answer = {};
  if (pid_ <= 0 || answer_file_ < 0) {
    fault_ = "it has no answer file";
    return false;
  }
  // Its end closes its standard error; then it is waited for.
  DrainErrors(quiet_seconds_ * 1000);
  if (errors_ >= 0) {
    fault_ = "it fell silent for " + std::to_string(quiet_seconds_) + " s";
    return false;
  }
  bool killed_here = false;
  if (!WaitForEnd(false, end_status_, killed_here)) {
    fault_ = "it was lost";
    return false;
  }
  ended_ = true;
  // Sealed, nothing changes the file while it is read (not even a process
  // the child left behind), and a mapping of it never loses its pages.
  struct stat file_stat {};
  if (fcntl(answer_file_, F_ADD_SEALS, F_SEAL_WRITE | F_SEAL_GROW | F_SEAL_SHRINK | F_SEAL_SEAL) !=
          0 ||
      fstat(answer_file_, &file_stat) != 0) {
    fault_ = std::string("its answer cannot be held: ") + std::strerror(errno);
    return false;
  }
  const auto bytes = static_cast<std::uint64_t>(file_stat.st_size);
  if (bytes > answer_file_bytes_) {
    fault_ = "it answered more than " + std::to_string(answer_file_bytes_) + " bytes";
    return false;
  }
  if (bytes == 0)
    return true;
  void* map = mmap(nullptr, static_cast<std::size_t>(bytes), PROT_READ, MAP_PRIVATE | MAP_POPULATE,
                   answer_file_, 0);
  if (map == MAP_FAILED) {
    fault_ = std::string("its answer cannot be read: ") + std::strerror(errno);
    return false;
  }
  answer_map_ = map;
  answer_map_bytes_ = static_cast<std::size_t>(bytes);
  answer = std::span<const std::uint8_t>(static_cast<const std::uint8_t*>(map), answer_map_bytes_);
  return true;
}

std::string DecoderChild::FirstErrorLine() const {
  // The first line with a letter or digit in it (not a rule of "=").
  std::string line;
  for (std::size_t at = 0; at < error_text_.size() && line.empty();) {
    const std::size_t end = std::min(error_text_.find('\n', at), error_text_.size());
    const std::string candidate = error_text_.substr(at, end - at);
    if (std::any_of(candidate.begin(), candidate.end(),
                    [](unsigned char ch) { return std::isalnum(ch) != 0; }))
      line = candidate;
    at = end + 1;
  }
  for (char& ch : line) {
    if (static_cast<unsigned char>(ch) < 0x20 || ch == 0x7F)
      ch = ' ';
  }
  line.erase(0, line.find_first_not_of(' '));
  line.erase(line.find_last_not_of(' ') + 1);
  if (line.size() > kErrorLineBytes)
    line = line.substr(0, kErrorLineBytes) + "...";
  return line;
}

std::string DecoderChild::Finish(bool kill) {
  if (pid_ <= 0)
    return fault_;
  CloseFd(requests_);
  CloseFd(answers_);
  CloseFd(answer_file_);
  // What it said comes before its end; one told to stop gets a moment to
  // end on its own, so that a crash is told as a crash.
  if (!ended_)
    DrainErrors(kill ? kGraceMs : quiet_seconds_ * 1000);
  CloseFd(errors_);
  int status = end_status_;
  bool killed_here = false;
  const bool ended = ended_ || WaitForEnd(kill, status, killed_here);
  pid_ = -1;
  ended_ = false;
  std::string failure;
  if (killed_here)
    failure = fault_.empty() ? "it did not end" : fault_;
  else if (!ended)
    failure = "it was lost";
  else if (!fault_.empty() && WIFSIGNALED(status) && WTERMSIG(status) == SIGPIPE)
    failure = fault_;  // it ended as its answers were no longer read
  else if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
    failure = ChildEndText(status);
  else
    failure = fault_;
  if (failure.empty())
    return failure;
  if (const std::string line = FirstErrorLine(); !line.empty())
    failure += ": " + line;
  return failure;
}

bool DecoderChild::WaitForEnd(bool kill, int& status, bool& killed_here) {
  pid_t waited = 0;
  if (kill) {
    for (int waits = 0; waits < kGraceMs / 10 && waited == 0; ++waits) {
      waited = waitpid(pid_, &status, WNOHANG);
      if (waited == 0)
        usleep(10 * 1000);
    }
    if (waited == 0) {
      ::kill(pid_, SIGKILL);
      killed_here = true;
    }
  }
  if (waited <= 0) {
    do {
      waited = waitpid(pid_, &status, 0);
    } while (waited < 0 && errno == EINTR);
  }
  return waited > 0;
}

}  // namespace platform
