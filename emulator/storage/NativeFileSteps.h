#pragma once

#include "emulator/Faults.h"

#include <QString>

#include <cstdint>

// What each system's file operations share: the failure they report and
// the tests' fault hook they pass first. Only the NativeFile sources use it.
namespace dbu::emulator::native::detail {

[[noreturn]] void fail(const QString &path, const char *what, int systemError);

// The fault hook of the tests, then the step itself.
void step(faults::StorageStep s, const QString &path, const char *what);

inline int fd(std::intptr_t handle) { return static_cast<int>(handle); }

// The descriptor of a lock file opened as engine/LockFileOpen.h does; throws
// DbError naming the file when it is refused or cannot be opened.
std::intptr_t openLockFile(const QString &path);

} // namespace dbu::emulator::native::detail
