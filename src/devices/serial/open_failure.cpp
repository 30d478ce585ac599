// SPDX-License-Identifier: GPL-3.0-or-later
// Why a device would not open. The holder is found through /proc: the kernel's list of locks
// first, then the open files of every process.
#include "devices/serial/open_failure.h"

#include <dirent.h>
#include <grp.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <fstream>
#include <functional>
#include <sstream>

namespace dorvane {

namespace {

bool allDigits(const char* name) {
  if (*name == '\0') return false;
  for (const char* c = name; *c != '\0'; ++c) {
    if (!std::isdigit(static_cast<unsigned char>(*c))) return false;
  }
  return true;
}

std::string commandName(pid_t pid) {
  std::ifstream comm("/proc/" + std::to_string(pid) + "/comm");
  std::string name;
  std::getline(comm, name);
  return name;
}

// The process whose flock is on the file: /proc/locks names the locked file by its file
// system's device (major:minor, in hex) and inode.
std::optional<pid_t> lockHolder(const struct stat& file) {
  std::ifstream locks("/proc/locks");
  std::string entry;
  char wanted[64];
  std::snprintf(wanted, sizeof wanted, "%02x:%02x:%llu", major(file.st_dev), minor(file.st_dev),
                static_cast<unsigned long long>(file.st_ino));
  while (std::getline(locks, entry)) {
    // "1: FLOCK  ADVISORY  WRITE 1234 00:05:88 0 EOF"; a waiter's line has "->" after the number.
    std::istringstream fields(entry);
    std::string number, type, mode, access, inode;
    long pid = 0;
    if (!(fields >> number >> type) || type != "FLOCK") continue;
    if (!(fields >> mode >> access >> pid >> inode)) continue;
    if (inode == wanted && pid > 0 && pid != getpid()) return static_cast<pid_t>(pid);
  }
  return std::nullopt;
}

// Calls `visit` with each process in /proc but this one, its pid and its /proc directory,
// until `visit` returns true.
void forEachOtherProcess(const std::function<bool(pid_t, const std::string&)>& visit) {
  DIR* proc = opendir("/proc");
  if (proc == nullptr) return;
  const pid_t self = getpid();
  while (const dirent* process = readdir(proc)) {
    if (!allDigits(process->d_name)) continue;
    const pid_t pid = static_cast<pid_t>(std::stol(process->d_name));
    if (pid != self && visit(pid, std::string("/proc/") + process->d_name)) break;
  }
  closedir(proc);
}

// A process other than this one with the device open.
std::optional<pid_t> openedBy(const struct stat& file) {
  std::optional<pid_t> found;
  forEachOtherProcess([&](pid_t pid, const std::string& directory) {
    const std::string fdDir = directory + "/fd";
    DIR* fds = opendir(fdDir.c_str());
    if (fds == nullptr) return false;
    while (const dirent* fd = readdir(fds)) {
      if (!allDigits(fd->d_name)) continue;
      struct stat open {};
      if (stat((fdDir + "/" + fd->d_name).c_str(), &open) != 0) continue;
      const bool same = S_ISCHR(file.st_mode)
                            ? S_ISCHR(open.st_mode) && open.st_rdev == file.st_rdev
                            : open.st_dev == file.st_dev && open.st_ino == file.st_ino;
      if (same) {
        found = pid;
        break;
      }
    }
    closedir(fds);
    return found.has_value();
  });
  return found;
}

// A character device of the tty class: /sys/dev/char/MAJOR:MINOR/subsystem leads to the class.
bool ttyClassDevice(dev_t device) {
  const std::string subsystem = "/sys/dev/char/" + std::to_string(major(device)) + ":" +
                                std::to_string(minor(device)) + "/subsystem";
  char target[256];
  const ssize_t length = readlink(subsystem.c_str(), target, sizeof target - 1);
  if (length <= 0) return false;
  const std::string classPath(target, static_cast<std::size_t>(length));
  const std::string tty = "/tty";
  return classPath.size() >= tty.size() &&
         classPath.compare(classPath.size() - tty.size(), tty.size(), tty) == 0;
}

// The slave side of a pseudo-terminal: Linux's majors 136 to 143 (/dev/pts/N), and 3 for the
// old BSD ptys (/dev/ttyXY).
bool ptySlave(dev_t device) {
  const unsigned number = major(device);
  return (number >= 136 && number <= 143) || number == 3;
}

}  // namespace

std::optional<DeviceHolder> findDeviceHolder(const std::string& path) {
  struct stat file {};
  if (stat(path.c_str(), &file) != 0) return std::nullopt;
  std::optional<pid_t> pid = lockHolder(file);
  if (!pid) pid = openedBy(file);
  if (!pid) return std::nullopt;
  return DeviceHolder{*pid, commandName(*pid)};
}

std::optional<DeviceHolder> serialDeviceUser(const std::string& path) {
  struct stat device {};
  if (stat(path.c_str(), &device) != 0 || !S_ISCHR(device.st_mode)) return std::nullopt;
  const bool serial = ttyClassDevice(device.st_rdev);
  if (serial) {
    if (std::optional<DeviceHolder> holder = findDeviceHolder(path)) return holder;
  }
  if (!serial && !ptySlave(device.st_rdev)) return std::nullopt;
  return controllingTerminalUser(device.st_rdev);
}

std::optional<DeviceHolder> controllingTerminalUser(dev_t terminal) {
  std::optional<pid_t> first;
  std::optional<pid_t> leader;
  forEachOtherProcess([&](pid_t pid, const std::string& directory) {
    std::ifstream statFile(directory + "/stat");
    std::string stat;
    if (!std::getline(statFile, stat)) return false;
    // "PID (COMM) STATE PPID PGRP SESSION TTY_NR ...", COMM as the program named itself.
    const std::size_t commEnd = stat.rfind(')');
    if (commEnd == std::string::npos) return false;
    std::istringstream fields(stat.substr(commEnd + 1));
    std::string state;
    long parent = 0, group = 0, session = 0;
    unsigned long ttyNumber = 0;
    if (!(fields >> state >> parent >> group >> session >> ttyNumber) || ttyNumber == 0) {
      return false;
    }
    // The kernel's encoding: the major number in bits 8 to 19, the minor in bits 0 to 7 and 20
    // to 31.
    const unsigned ttyMajor = (ttyNumber >> 8) & 0xfff;
    const unsigned ttyMinor = (ttyNumber & 0xff) | ((ttyNumber >> 12) & 0xfff00);
    if (makedev(ttyMajor, ttyMinor) != terminal) return false;
    if (!first) first = pid;
    if (session == pid) leader = pid;
    return leader.has_value();
  });
  const std::optional<pid_t> pid = leader ? leader : first;
  if (!pid) return std::nullopt;
  return DeviceHolder{*pid, commandName(*pid)};
}

bool terminalDevice(dev_t device) {
  return ttyClassDevice(device) || ptySlave(device);
}

DeviceFailure openFailure(const std::string& path, int error) {
  if (error == EBUSY) {
    DeviceFailure held = heldFailure(path);
    if (held.holderPid != 0) return held;
  }
  DeviceFailure failure;
  failure.kind = DeviceFailure::Kind::osRefused;
  failure.device = path;
  failure.osError = error;
  struct stat file {};
  // The device's group, when joining it would give access: it may read and write the device and
  // it is not root's.
  if ((error == EACCES || error == EPERM) && stat(path.c_str(), &file) == 0 && file.st_gid != 0 &&
      (file.st_mode & (S_IRGRP | S_IWGRP)) == (S_IRGRP | S_IWGRP)) {
    if (const group* owners = getgrgid(file.st_gid)) failure.group = owners->gr_name;
  }
  return failure;
}

DeviceFailure heldFailure(const std::string& path) {
  DeviceFailure failure;
  failure.kind = DeviceFailure::Kind::heldByOther;
  failure.device = path;
  if (const std::optional<DeviceHolder> holder = findDeviceHolder(path)) {
    failure.holderPid = holder->pid;
    failure.holderName = holder->name;
  }
  return failure;
}

}  // namespace dorvane
