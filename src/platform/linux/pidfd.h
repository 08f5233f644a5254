#pragma once
// A file descriptor that becomes readable when a process ends (glibc's own declaration lacks C
// linkage in the version this system ships, so the system call is made directly).
#include <sys/syscall.h>
#include <sys/types.h>
#include <unistd.h>

namespace zelvik::platform::linux_impl {

inline int open_pidfd(pid_t pid) {
  return static_cast<int>(syscall(SYS_pidfd_open, pid, 0u));
}

} // namespace zelvik::platform::linux_impl
