// The judgement of a dropped list against the file system, beside the event
// loop: a mount that is slow to answer (a network share whose server went
// away) holds only its own drop, never the window.
#pragma once

#include <chrono>
#include <memory>
#include <optional>

#include "platform/filesystem.h"
#include "readers/uri.h"

namespace platform {

using readers::UriList;

// What a path names, for the judgement of a list against the file system.
using PathKindOf = PathKind (*)(const std::string& path);

// Whether a list read whole names what was dropped, by the file system (a
// call of `kind_of` a path, which may wait on a slow mount): where it
// arrived in pieces, every local path names a file or a folder, since a
// piece spliced from another list makes lines that name nothing; where its
// last line had no line end, that line names an existing file or folder,
// and not a folder above another item (a cut after "file:///dir/"). False
// is damage, like items_of_uri_list's none.
bool list_names_what_was_dropped(const UriList& list, PathKindOf kind_of = path_kind);

// Runs list_names_what_was_dropped on a thread of its own. The caller
// watches `descriptor()` for reading and asks `verdict()` when it is
// readable. A judgement given up before its end (its object destroyed)
// leaves the thread to end on its own: the thread owns a share of what it
// reads, so nothing is freed under it.
class ListJudgement {
 public:
  ListJudgement(UriList list, PathKindOf kind_of);
  ListJudgement(const ListJudgement&) = delete;
  ListJudgement& operator=(const ListJudgement&) = delete;
  ~ListJudgement();

  // Readable once the verdict is in; -1 when no thread could be started
  // (the verdict is then already in: damaged).
  int descriptor() const;
  // Whole (true) or damaged (false); none while the thread is still at it.
  std::optional<bool> verdict() const;
  // The list judged, for its delivery once it is found whole.
  const UriList& list() const;

 private:
  struct Shared;
  std::shared_ptr<Shared> shared_;
};

}  // namespace platform
