// SPDX-License-Identifier: MIT
// The library's end of the engine's socket: whole messages, each request
// answered by its reply within the deadline of its operation.
#pragma once

#include <chrono>
#include <mutex>
#include <optional>
#include <vector>

#include "engine_protocol.h"

namespace eztw::engine {

using Clock = std::chrono::steady_clock;
using Seconds = std::chrono::duration<double>;

// How long the engine may take over an operation: one table, some rows
// settable from the environment (EZTW32_*_TIMEOUT). DataReady is a wait for
// page data, Cancel the time a cancelled frame has to end.
Seconds limitFor(Op op);

inline Clock::time_point deadlineAfter(Seconds limit) {
  return Clock::now() + std::chrono::duration_cast<Clock::duration>(limit);
}

class Channel {
 public:
  enum class Result {
    Done,
    Timeout,  // the deadline passed
    Lost,     // the engine closed the socket or ended
    Broken,   // it sent what the protocol does not allow
  };

  // Takes the socket; `deathFd` turns readable when the engine ends.
  void attach(int socket, int deathFd);
  void detach();
  bool attached() const { return socket_ >= 0; }

  // Sends a whole message; may come from any thread.
  bool send(const Writer& w);
  template <class Message>
  bool notify(const Message& m) {
    return send(encode(m));
  }

  // Sends a request and waits for its reply, by the deadline of its
  // operation unless `limit` says otherwise. A reply that does not decode
  // as the request's reply is Broken.
  template <class Request>
  Result call(const Request& request, typename Request::Reply& reply,
              std::optional<Seconds> limit = std::nullopt) {
    if (!send(encode(request))) return Result::Lost;
    const Clock::time_point deadline = deadlineAfter(limit.value_or(limitFor(Request::kOp)));
    std::vector<uint8_t> message;
    for (;;) {
      const Result got = wait(deadline, message);
      if (got != Result::Done) return got;
      Reader in(message);
      const Op op = in.op();
      if (op == Op::DataReady) continue;  // the ring's reader looks at the ring itself
      if (op != Op::Reply) return Result::Broken;
      auto decoded = decode<typename Request::Reply>(message);
      if (!decoded) return Result::Broken;
      reply = std::move(*decoded);
      return Result::Done;
    }
  }

  // One message from the engine, waiting no later than the deadline. A
  // message that has arrived is taken even when the deadline has passed; one
  // that has partly arrived stays for the next wait.
  Result wait(Clock::time_point deadline, std::vector<uint8_t>& message);

 private:
  std::mutex sendMutex_;  // whole messages; guards socket_ against detach
  int socket_ = -1;
  int deathFd_ = -1;
  Inbox inbox_;  // what the engine sent that is not yet a whole message
};

}  // namespace eztw::engine
