// SPDX-License-Identifier: MIT
// The one way the library writes a file. Readers see the old content or the
// whole new content, never a part: the data goes to a file that has no name
// (or, where the file system cannot do that, a hidden name beside the target),
// is synced, and replaces the target by a rename. The target is checked when
// the file is opened, so a name that cannot be written costs no scan:
// - a missing name is created with the mode the umask gives;
// - an existing regular file keeps its permission bits, and its owner where
//   the process may keep it; other hard links to it keep the old content;
// - a symlink is written through: its final target is replaced, the link
//   stays; a dangling link is refused rather than creating its target;
// - a folder, FIFO, device or socket is refused, and so is a file the process
//   may not write, or one with no write permission at all (even for root);
// - in a sticky folder, a file that belongs neither to the process's user
//   nor to the folder's owner is refused (the rename could not replace it).
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "file_size_signal.h"

namespace eztw {

// How a file write ended.
enum class FileWrite {
  Done,
  CannotOpen,  // the target may not be replaced, or its folder takes no new file
  Failed,      // writing, syncing or renaming failed (disk full, file size limit)
};

// The output buffer for a file's stream: far fewer write calls for a page
// of many megabytes.
inline constexpr std::size_t kFileBufferBytes = std::size_t{1} << 20;

// A new file for a target name; the target is untouched unless commit()
// succeeds, and nothing is left behind otherwise.
class PendingFile {
 public:
  PendingFile() = default;
  ~PendingFile();
  PendingFile(const PendingFile&) = delete;
  PendingFile& operator=(const PendingFile&) = delete;
  // Done, or CannotOpen when the target may not be replaced by a file or its
  // folder cannot take a new file.
  FileWrite open(const std::string& target);
  std::FILE* stream() { return fp_; }
  // Flushes and syncs the data, puts it under the target name and syncs the
  // folder: Done or Failed.
  FileWrite commit();
  void discard();

 private:
  bool createTemp();
  bool nameTemp();

  int dirFd_ = -1;
  std::string base_;      // the target's name inside dirFd_
  std::string tempName_;  // the temporary file's name, empty while it has none
  std::FILE* fp_ = nullptr;
};

}  // namespace eztw
