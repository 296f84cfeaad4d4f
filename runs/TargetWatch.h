#pragma once

#include <cstddef>

#include "engine/RunObserver.h"
#include "runs/TargetRun.h"

namespace runs {

// What runs the targets tells of them as they go, from the threads that run them; several groups may
// run at once. A group is the targets that name one database (one target for a command without
// several).
class TargetWatch {
 public:
  virtual ~TargetWatch() = default;
  // Group `group` starts; the observer returned hears its run's hooks, on the thread that runs it, until
  // groupFinished() for the group.
  virtual engine::RunObserver& groupStarted(std::size_t group) = 0;
  virtual void groupFinished(std::size_t group, const TargetResult& result) = 0;
};

}  // namespace runs
