// SPDX-License-Identifier: MIT
#include "engine_channel.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <array>

#include "environment.h"

namespace eztw::engine {

namespace {

// A row with a variable gives its seconds only as the default that timeoutFromEnvironment
// receives.
struct Limit {
  Op op;
  const char* variable;  // null: fixed
  double seconds;        // the default
};

constexpr const char* kTransfer = "EZTW32_TRANSFER_TIMEOUT";
constexpr const char* kDiscovery = "EZTW32_DISCOVERY_TIMEOUT";
constexpr const char* kRequest = "EZTW32_OPEN_TIMEOUT";

// In the order of Op.
constexpr std::array kLimits = {
    Limit{Op::Init, kRequest, 30},          Limit{Op::Exit, nullptr, 5},
    Limit{Op::GetDevices, kDiscovery, 60},  Limit{Op::Open, kRequest, 30},
    Limit{Op::Close, kRequest, 30},         Limit{Op::ControlOption, kRequest, 30},
    Limit{Op::GetParameters, kRequest, 30}, Limit{Op::Start, kTransfer, 60},
    Limit{Op::Cancel, nullptr, 2},          Limit{Op::Space, nullptr, 0},
    Limit{Op::Reply, nullptr, 0},           Limit{Op::DataReady, kTransfer, 60},
};
constexpr bool inOrder() {
  for (std::size_t i = 0; i < kLimits.size(); ++i)
    if (static_cast<std::size_t>(kLimits[i].op) != i) return false;
  return true;
}
static_assert(inOrder());

}  // namespace

Seconds limitFor(Op op) {
  const auto i = static_cast<std::size_t>(op);
  // An Op beyond the table gets zero seconds.
  if (i >= kLimits.size()) return Seconds(0);
  const Limit& l = kLimits[i];
  return Seconds(l.variable ? timeoutFromEnvironment(l.variable, l.seconds) : l.seconds);
}

// The inbox is cleared so that bytes left from an earlier socket are not read as part of this one.
// The swap happens under sendMutex_, so send never sees half of it.
void Channel::attach(int socket, int deathFd) {
  std::lock_guard send(sendMutex_);
  socket_ = socket;
  deathFd_ = deathFd;
  inbox_.clear();
}

void Channel::detach() {
  std::lock_guard send(sendMutex_);
  if (socket_ >= 0) ::close(socket_);
  // deathFd_ is only forgotten here, not closed.
  socket_ = -1;
  deathFd_ = -1;
  inbox_.clear();
}

bool Channel::send(const Writer& w) {
  std::lock_guard send(sendMutex_);
  // The lock keeps messages from different threads from interleaving on the stream. Once detached,
  // this returns false.
  return socket_ >= 0 && sendMessage(socket_, w);
}

Channel::Result Channel::wait(Clock::time_point deadline, std::vector<uint8_t>& message) {
  if (socket_ < 0) return Result::Lost;
  for (;;) {
    // Buffered bytes are checked before the deadline, so a whole message already received is
    // returned even when the deadline has passed.
    switch (inbox_.take(message)) {
      case Inbox::Take::Message:
        return Result::Done;
      case Inbox::Take::Corrupt:
        return Result::Broken;
      case Inbox::Take::Incomplete:
        break;
    }
    pollfd fds[2] = {{socket_, POLLIN, 0}, {deathFd_, POLLIN, 0}};
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    // The remaining milliseconds, truncated, plus 1 keep poll from waking just short of the
    // deadline. For example, 250.4 ms becomes 251. The clamp makes a past deadline poll without
    // blocking and caps one poll at 60 s, after which the loop checks again.
    const int rc = ::poll(fds, deathFd_ >= 0 ? 2 : 1,
                          static_cast<int>(std::clamp<long long>(left.count() + 1, 0, 60000)));
    // EINTR falls through to the deadline check and loops.
    if (rc < 0 && errno != EINTR) return Result::Lost;
    if (rc > 0 && (fds[0].revents & (POLLIN | POLLHUP | POLLERR))) {
      uint8_t chunk[16384];
      // MSG_DONTWAIT keeps a readiness that yields nothing from blocking past the deadline.
      const ssize_t k = ::recv(socket_, chunk, sizeof chunk, MSG_DONTWAIT);
      if (k < 0 && (errno == EINTR || errno == EAGAIN)) continue;
      // Zero bytes means the engine closed its end.
      if (k <= 0) return Result::Lost;
      inbox_.append(chunk, static_cast<std::size_t>(k));
      continue;
    }
    // The socket is read first, so whatever the engine sent before ending is still delivered. The
    // death descriptor only counts once nothing is readable on the socket.
    if (rc > 0 && fds[1].revents) return Result::Lost;  // ended with nothing left to say
    if (Clock::now() >= deadline) return Result::Timeout;
  }
}

}  // namespace eztw::engine
