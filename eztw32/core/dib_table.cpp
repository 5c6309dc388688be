// SPDX-License-Identifier: MIT
#include "dib_table.h"

#include <mutex>
#include <unordered_map>

namespace eztw {

namespace {
std::mutex mutex;
std::unordered_map<int32_t, std::shared_ptr<Dib>>& table() {
  static std::unordered_map<int32_t, std::shared_ptr<Dib>> t;
  return t;
}
int32_t nextHandle = 0x1000;
}  // namespace

int32_t storeDib(std::unique_ptr<Dib> dib) {
  if (!dib) return 0;
  std::lock_guard lock(mutex);
  if (nextHandle == INT32_MAX) return 0;
  const int32_t h = nextHandle++;
  table()[h] = std::move(dib);
  return h;
}

bool freeDib(int32_t handle) {
  std::unique_lock lock(mutex);
  const auto it = table().find(handle);
  if (it == table().end()) return false;
  std::shared_ptr<Dib> gone = std::move(it->second);
  table().erase(it);
  lock.unlock();  // a large image is given back with the table open
  return true;
}

bool withDib(int32_t handle, const std::function<void(Dib&)>& fn) {
  std::lock_guard lock(mutex);
  const auto it = table().find(handle);
  if (it == table().end()) return false;
  // Shared out to work still running: that work keeps the image it was
  // given, this change goes to a copy. New shares are made only under the
  // lock, so a count of one stays one while it is held.
  if (it->second.use_count() > 1) it->second = it->second->clone();
  fn(*it->second);
  return true;
}

std::shared_ptr<const Dib> shareDib(int32_t handle) {
  std::lock_guard lock(mutex);
  const auto it = table().find(handle);
  return it == table().end() ? nullptr : it->second;
}

std::unique_ptr<Dib> copyDib(int32_t handle) {
  const auto dib = shareDib(handle);
  return dib ? dib->clone() : nullptr;
}

bool replaceDib(int32_t handle, std::unique_ptr<Dib> dib) {
  std::lock_guard lock(mutex);
  const auto it = table().find(handle);
  if (it == table().end() || !dib) return false;
  it->second = std::move(dib);
  return true;
}

}  // namespace eztw
