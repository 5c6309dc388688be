// SPDX-License-Identifier: MIT
// The line assembler between a device's reads and the page's rows: a stream
// of lines cut at every chunk size comes out as the same whole lines, in
// order, none lost, none doubled, and a stop asked for mid-chunk holds.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "line_assembler.h"

namespace {

using eztw::LineAssembler;

// Line i holds bytes (i * 31 + j) & 0xFF: every line differs from the next.
std::vector<uint8_t> stream(std::size_t lineBytes, std::size_t lines) {
  std::vector<uint8_t> s(lineBytes * lines);
  for (std::size_t i = 0; i < lines; ++i)
    for (std::size_t j = 0; j < lineBytes; ++j)
      s[i * lineBytes + j] = static_cast<uint8_t>(i * 31 + j);
  return s;
}

TEST(LineAssembler, EveryChunkSizeGivesTheSameLines) {
  // Odd line sizes as devices give them (a 1-bit line of 9 pixels is 2
  // bytes, RGB lines of 5 pixels 15), and a stream with half a line at its end.
  for (const std::size_t lineBytes :
       {std::size_t{1}, std::size_t{2}, std::size_t{7}, std::size_t{15}, std::size_t{64}}) {
    constexpr std::size_t kLines = 9;
    const std::vector<uint8_t> whole = stream(lineBytes, kLines);
    std::vector<uint8_t> data = whole;
    data.insert(data.end(), whole.begin(), whole.begin() + static_cast<long>(lineBytes / 2));
    for (std::size_t chunk = 1; chunk <= data.size() + 1; ++chunk) {
      LineAssembler lines(lineBytes);
      std::vector<uint8_t> got;
      std::size_t count = 0;
      for (std::size_t at = 0; at < data.size(); at += chunk) {
        const std::size_t n = std::min(chunk, data.size() - at);
        ASSERT_TRUE(lines.feed(data.data() + at, n, [&](const uint8_t* line) {
          got.insert(got.end(), line, line + lineBytes);
          ++count;
          return true;
        }));
      }
      EXPECT_EQ(count, kLines) << "line " << lineBytes << ", chunk " << chunk;
      EXPECT_EQ(got, whole) << "line " << lineBytes << ", chunk " << chunk;
      EXPECT_EQ(lines.pending(), lineBytes / 2) << "line " << lineBytes << ", chunk " << chunk;
    }
  }
}

TEST(LineAssembler, StopEndsTheFeedAtThatLine) {
  constexpr std::size_t kLineBytes = 5;
  const std::vector<uint8_t> data = stream(kLineBytes, 6);
  for (const std::size_t chunk : {std::size_t{3}, std::size_t{5}, data.size()}) {
    LineAssembler lines(kLineBytes);
    int seen = 0;
    bool stopped = false;
    for (std::size_t at = 0; at < data.size() && !stopped; at += chunk) {
      const std::size_t n = std::min(chunk, data.size() - at);
      stopped = !lines.feed(data.data() + at, n, [&](const uint8_t*) { return ++seen < 3; });
    }
    EXPECT_TRUE(stopped) << chunk;
    EXPECT_EQ(seen, 3) << chunk;
  }
}

}  // namespace
