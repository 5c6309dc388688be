// SPDX-License-Identifier: MIT
// The protocol between libeztw32 and its engine: messages sent whole over a
// real socket pair come out whole and in order however the receiving side's
// waits cut the byte stream, and a broken length stops the stream; every
// message decodes to what was encoded; what a hostile engine could send
// (messages and ring states out of bounds) is refused.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <functional>
#include <string>
#include <vector>

#include "engine_protocol.h"
#include "ring_reader.h"

using namespace eztw::engine;

namespace {

// Messages of every kind of size: a bare notice, a reply with a string, and
// one larger than a socket read at a time.
std::vector<Writer> sampleMessages() {
  // The test expects these messages back in exactly this order. The large reply between the two
  // notices must be rejoined from many appends without touching its neighbours.
  std::vector<Writer> out;
  out.push_back(encode(DataReadyNotice{}));
  out.emplace_back(Op::Reply);
  out.back().i32(SANE_STATUS_GOOD).str("Automatic Document Feeder");
  out.emplace_back(Op::Reply);
  const std::vector<uint8_t> big(100000, 0x5a);
  out.back().bytes(big.data(), static_cast<uint32_t>(big.size()));
  out.push_back(encode(SpaceNotice{}));
  return out;
}

// Sends every message through a real socket pair and returns the bytes exactly as the other end
// received them. The test then cuts these bytes itself instead of relying on how the socket splits
// them.
std::vector<uint8_t> wireBytes(const std::vector<Writer>& messages) {
  int pair[2];
  EXPECT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
  // Buffers of 1 MiB on both ends leave room for all the messages, about 100 KB, before anything
  // is read. This single thread reads only after it has sent everything, so a send that blocked
  // would never return.
  int size = 1 << 20;
  ::setsockopt(pair[0], SOL_SOCKET, SO_SNDBUF, &size, sizeof size);
  ::setsockopt(pair[1], SOL_SOCKET, SO_RCVBUF, &size, sizeof size);
  for (const Writer& w : messages) EXPECT_TRUE(sendMessage(pair[0], w));
  ::close(pair[0]);
  std::vector<uint8_t> bytes;
  uint8_t chunk[4096];
  // The send end is already closed, so recv returns 0 once every byte has been read and the loop
  // ends instead of waiting.
  for (ssize_t k; (k = ::recv(pair[1], chunk, sizeof chunk, 0)) > 0;)
    bytes.insert(bytes.end(), chunk, chunk + k);
  ::close(pair[1]);
  return bytes;
}

TEST(EngineProtocol, MessagesComeOutWholeHoweverTheStreamIsCut) {
  const std::vector<Writer> sent = sampleMessages();
  const std::vector<uint8_t> bytes = wireBytes(sent);
  // Cut into pieces of each size, among them cuts inside a length, right
  // after a length and inside a body.
  for (std::size_t piece : {std::size_t{1}, std::size_t{3}, std::size_t{4}, std::size_t{5},
                            std::size_t{7}, std::size_t{4096}, bytes.size()}) {
    // Labels every failure inside this loop body with the piece size that produced it.
    SCOPED_TRACE("pieces of " + std::to_string(piece) + " bytes");
    // A fresh Inbox for each piece size, so bytes left over from one way of cutting cannot carry
    // into the next.
    Inbox inbox;
    std::vector<std::vector<uint8_t>> got;
    std::vector<uint8_t> message;
    // min keeps the last, shorter piece inside bytes. With pieces of 3, for example, the first
    // four-byte length arrives as 3 bytes and then 1.
    for (std::size_t at = 0; at < bytes.size(); at += piece) {
      inbox.append(bytes.data() + at, std::min(piece, bytes.size() - at));
      // Drains every complete message after each append. One append may complete none, one or
      // several messages; a single piece of bytes.size() completes all four at once.
      for (Inbox::Take t; (t = inbox.take(message)) != Inbox::Take::Incomplete;) {
        // Well-formed data may only yield Message or Incomplete, so Corrupt at this point fails
        // the test.
        ASSERT_EQ(t, Inbox::Take::Message);
        got.push_back(message);
      }
    }
    // Checked after the last piece: the same count means no message was lost or doubled.
    ASSERT_EQ(got.size(), sent.size());
    for (std::size_t i = 0; i < sent.size(); ++i) EXPECT_EQ(got[i], sent[i].data()) << i;
  }
}

// 0 and 3 are below the smallest length take accepts and kMaxMessage + 1 is above the largest.
// Each must give Corrupt as soon as the four length bytes are in, before any body arrives.
TEST(EngineProtocol, LengthOutsideTheProtocolStopsTheStream) {
  for (uint32_t length : {0u, 3u, kMaxMessage + 1}) {
    Inbox inbox;
    // Only the length is appended, in host byte order, so Corrupt has to come from the length
    // alone.
    inbox.append(&length, sizeof length);
    std::vector<uint8_t> message;
    EXPECT_EQ(inbox.take(message), Inbox::Take::Corrupt) << length;
  }
}

// ---- Every message, encoded and decoded -------------------------------------------

OptionDescription sampleOption(int32_t constraint) {
  // Builds one option per constraint kind. Range, word-list and string-list data are filled in
  // only for their own constraint, so each option carries only that constraint's data through the
  // round trip.
  OptionDescription o;
  // desc is left out (nullopt), so the encoding of an absent string is covered next to present
  // ones.
  o.name = "resolution", o.title = "Scan resolution", o.desc = std::nullopt;
  o.type = SANE_TYPE_INT, o.unit = SANE_UNIT_DPI, o.size = 4;
  o.cap = SANE_CAP_SOFT_SELECT | SANE_CAP_SOFT_DETECT;
  o.constraint = constraint;
  if (constraint == SANE_CONSTRAINT_RANGE) o.range = {50, 1200, 1};
  if (constraint == SANE_CONSTRAINT_WORD_LIST) o.words = {75, 150, 300, 600};
  if (constraint == SANE_CONSTRAINT_STRING_LIST) {
    // A string list needs a string option, so type, size and unit change with it. The list ends
    // with an empty string, which must come back as an entry, since == compares the whole list.
    o.type = SANE_TYPE_STRING, o.size = 32, o.unit = SANE_UNIT_NONE;
    o.strings = {"Flatbed", "ADF Front", "ADF Duplex", ""};
  }
  return o;
}

std::vector<OptionDescription> sampleOptions() {
  return {sampleOption(SANE_CONSTRAINT_NONE), sampleOption(SANE_CONSTRAINT_RANGE),
          sampleOption(SANE_CONSTRAINT_WORD_LIST), sampleOption(SANE_CONSTRAINT_STRING_LIST)};
}

// Fields in order are format, last frame, bytes per line, pixels per line, lines and depth. Here 3
// × 638 bytes hold 638 RGB pixels at 8 bits, over 877 lines.
FrameParameters rgbFrame() { return {SANE_FRAME_RGB, 1, 3 * 638, 638, 877, 8}; }

// Encodes, decodes as the same type, and compares; then the same bytes cut
// short by one must not decode.
template <class Message>
std::function<void()> roundTrip(Message m) {
  // The lambda keeps its own copy of m, so the message lives as long as the std::function that
  // holds it.
  return [m] {
    const std::vector<uint8_t> bytes = encode(m).data();
    const auto back = decode<Message>(bytes);
    ASSERT_TRUE(back.has_value());
    EXPECT_TRUE(*back == m);
    // The same bytes minus the final one.
    std::vector<uint8_t> shorter(bytes.begin(), bytes.end() - 1);
    if (bytes.size() > sizeof(uint32_t)) {
      EXPECT_FALSE(decode<Message>(shorter).has_value()) << "decoded a message cut short";
    }
    // One extra zero byte at the end. Decode must account for every byte, so a tail is refused
    // just as a shortfall is.
    std::vector<uint8_t> longer = bytes;
    longer.push_back(0);
    EXPECT_FALSE(decode<Message>(longer).has_value()) << "decoded a message with a tail";
  };
}

// A named case: the name labels the test, and check runs the round trip built for that message's
// type.
struct RoundTrip {
  const char* name;
  std::function<void()> check;
};

class EveryMessage : public ::testing::TestWithParam<RoundTrip> {};

// All the work lives in the closure, so one TEST_P covers messages of every type.
TEST_P(EveryMessage, DecodesToWhatWasEncoded) { GetParam().check(); }

std::vector<RoundTrip> everyMessage() {
  // The three requests differ in their value: four bytes to set, a zeroed four-byte buffer to get
  // into, and none at all. This covers both states of the optional.
  ControlOptionRequest set{7, 3, SANE_ACTION_SET_VALUE, std::vector<uint8_t>{1, 2, 3, 4}};
  ControlOptionRequest get{7, 3, SANE_ACTION_GET_VALUE, std::vector<uint8_t>(4)};
  ControlOptionRequest automatic{7, 3, SANE_ACTION_SET_AUTO, std::nullopt};
  // Only reload carries option descriptions next to its value; refused carries neither a value nor
  // options.
  ControlOptionReply value{SANE_STATUS_GOOD, SANE_INFO_INEXACT, std::vector<uint8_t>{0, 1, 0, 0},
                           std::nullopt};
  ControlOptionReply reload{SANE_STATUS_GOOD, SANE_INFO_RELOAD_OPTIONS, std::vector<uint8_t>(4),
                            sampleOptions()};
  ControlOptionReply refused{SANE_STATUS_INVAL, 0, std::nullopt, std::nullopt};
  // started carries a full RGB frame, while jammed carries only a failing status with default
  // parameters. The round trip therefore covers a successful and a failed start.
  StartReply started;
  started.parameters = rgbFrame();
  StartReply jammed;
  jammed.status = SANE_STATUS_JAMMED;
  ParametersReply estimate;
  // Bytes and pixels of 0 and lines of -1: an estimate this unknown must still round-trip as a
  // ParametersReply. The same frame in a StartReply is refused (FrameNoPixels below).
  estimate.parameters = {SANE_FRAME_GRAY, 1, 0, 0, -1, 8};
  return {
      {"InitRequest", roundTrip(InitRequest{})},
      {"InitReply", roundTrip(InitReply{kProtocolVersion, SANE_STATUS_GOOD, 0x01000023})},
      {"ExitRequest", roundTrip(ExitRequest{})},
      {"EmptyReply", roundTrip(EmptyReply{})},
      {"GetDevicesRequest", roundTrip(GetDevicesRequest{true})},
      {"GetDevicesReply",
       roundTrip(GetDevicesReply{SANE_STATUS_GOOD,
                                 {{"test:0", "Noname", "frontend-tester", "virtual device"},
                                  {"airscan:e0:Printer", std::nullopt, "", "eSCL"}}})},
      {"GetDevicesReplyFailed", roundTrip(GetDevicesReply{SANE_STATUS_IO_ERROR, {}})},
      {"OpenRequest", roundTrip(OpenRequest{"test:1"})},
      {"OpenReply", roundTrip(OpenReply{SANE_STATUS_GOOD, 3, sampleOptions()})},
      {"OpenReplyFailed", roundTrip(OpenReply{SANE_STATUS_DEVICE_BUSY, 0, {}})},
      {"CloseRequest", roundTrip(CloseRequest{3})},
      {"ControlOptionRequestSet", roundTrip(set)},
      {"ControlOptionRequestGet", roundTrip(get)},
      {"ControlOptionRequestAuto", roundTrip(automatic)},
      {"ControlOptionReplyValue", roundTrip(value)},
      {"ControlOptionReplyReload", roundTrip(reload)},
      {"ControlOptionReplyRefused", roundTrip(refused)},
      {"GetParametersRequest", roundTrip(GetParametersRequest{3})},
      {"ParametersReplyEstimate", roundTrip(estimate)},
      {"StartRequest", roundTrip(StartRequest{3})},
      {"StartReply", roundTrip(started)},
      {"StartReplyJammed", roundTrip(jammed)},
      {"CancelNotice", roundTrip(CancelNotice{3})},
      {"SpaceNotice", roundTrip(SpaceNotice{})},
      {"DataReadyNotice", roundTrip(DataReadyNotice{})},
  };
}

INSTANTIATE_TEST_SUITE_P(Protocol, EveryMessage, ::testing::ValuesIn(everyMessage()),
                         [](const auto& info) { return std::string(info.param.name); });

// Decoding checks a message's kind as well as its layout. The bytes of a StartReply are not a
// StartRequest, and those of a CloseRequest are not an EmptyReply.
TEST(EngineProtocol, AReplyIsNoRequestAndARequestNoReply) {
  EXPECT_FALSE(decode<StartRequest>(encode(StartReply{}).data()));
  EXPECT_FALSE(decode<EmptyReply>(encode(CloseRequest{1}).data()));
}

// ---- What a hostile engine may send --------------------------------------------------

struct Hostile {
  const char* name;
  std::function<Writer()> message;
  std::function<bool(const std::vector<uint8_t>&)> decodes;
};

// Fixes the type to decode as, so each case names which decoder must refuse its bytes.
template <class Message>
std::function<bool(const std::vector<uint8_t>&)> as() {
  return [](const std::vector<uint8_t>& b) { return decode<Message>(b).has_value(); };
}

// Starts a Reply and lets the case write the body field by field, so bodies that no encode() would
// produce can still be built.
Writer replyWith(const std::function<void(Writer&)>& body) {
  Writer w(Op::Reply);
  body(w);
  return w;
}

// An OpenReply of one option whose descriptor carries these fields.
Writer openReplyWithOption(int32_t type, int32_t unit, int32_t size, int32_t constraint,
                           const std::function<void(Writer&)>& tail = {}) {
  // Writes status GOOD, handle 1 and an option count of 1. Then come name, title and desc,
  // followed by type, unit, size, a cap of 0 and the constraint. tail appends the constraint's
  // data.
  return replyWith([=](Writer& w) {
    w.i32(SANE_STATUS_GOOD).u32(1).u32(1);
    w.str("x").str("x").str("x").i32(type).i32(unit).i32(size).i32(0).i32(constraint);
    if (tail) tail(w);
  });
}

// Encodes through the ParametersReply part's write, as hostile_engine does for its start reply, so
// the bytes carry whatever frame p holds.
Writer startReplyWith(FrameParameters p) {
  StartReply r;
  r.parameters = p;
  Writer w(Op::Reply);
  r.ParametersReply::write(w);
  return w;
}

class HostileMessage : public ::testing::TestWithParam<Hostile> {};

// message() builds fresh bytes on each run, and the named decoder must refuse them.
TEST_P(HostileMessage, IsRefused) { EXPECT_FALSE(GetParam().decodes(GetParam().message().data())); }

INSTANTIATE_TEST_SUITE_P(
    Protocol, HostileMessage,
    ::testing::Values(
        Hostile{"StatusOutOfRange", [] { return replyWith([](Writer& w) { w.i32(99).u32(0); }); },
                as<GetDevicesReply>()},
        Hostile{"NegativeStatus", [] { return replyWith([](Writer& w) { w.i32(-1); }); },
                as<OpenReply>()},
        Hostile{"OtherProtocolVersion",
                [] {
                  // The layout is correct; only the version is one past the library's, and that
                  // alone must cause a refusal.
                  return encode(InitReply{kProtocolVersion + 1, SANE_STATUS_GOOD, 0});
                },
                as<InitReply>()},
        Hostile{"TooManyDevices",
                [] { return replyWith([](Writer& w) { w.i32(0).u32(kMaxDevices + 1); }); },
                as<GetDevicesReply>()},
        Hostile{"DeviceCountPastTheEnd",
                [] { return replyWith([](Writer& w) { w.i32(0).u32(3).str("a"); }); },
                as<GetDevicesReply>()},
        Hostile{"StringLongerThanTheMessage",
                [] { return replyWith([](Writer& w) { w.i32(0).u32(1).u32(1000).raw("ab", 2); }); },
                as<GetDevicesReply>()},
        Hostile{"HandleZero", [] { return replyWith([](Writer& w) { w.i32(0).u32(0).u32(0); }); },
                as<OpenReply>()},
        Hostile{"TooManyOptions",
                [] { return replyWith([](Writer& w) { w.i32(0).u32(1).u32(kMaxOptions + 1); }); },
                as<OpenReply>()},
        Hostile{"OptionTypeUnknown",
                [] { return openReplyWithOption(9, 0, 4, SANE_CONSTRAINT_NONE); }, as<OpenReply>()},
        Hostile{"OptionUnitUnknown",
                [] { return openReplyWithOption(SANE_TYPE_INT, 42, 4, SANE_CONSTRAINT_NONE); },
                as<OpenReply>()},
        Hostile{"OptionSizeNegative",
                [] { return openReplyWithOption(SANE_TYPE_STRING, 0, -4, SANE_CONSTRAINT_NONE); },
                as<OpenReply>()},
        Hostile{"OptionSizeHuge",
                [] {
                  // One byte past kMaxOptionBytes.
                  return openReplyWithOption(SANE_TYPE_STRING, 0, kMaxOptionBytes + 1,
                                             SANE_CONSTRAINT_NONE);
                },
                as<OpenReply>()},
        Hostile{"IntOptionOfThreeBytes",
                [] { return openReplyWithOption(SANE_TYPE_INT, 0, 3, SANE_CONSTRAINT_NONE); },
                as<OpenReply>()},
        Hostile{"ConstraintUnknown", [] { return openReplyWithOption(SANE_TYPE_INT, 0, 4, 7); },
                as<OpenReply>()},
        Hostile{"WordListTooLong",
                [] {
                  // Only the count is written, one past kMaxListEntries. The refusal must come
                  // from the count before any entries are read.
                  return openReplyWithOption(SANE_TYPE_INT, 0, 4, SANE_CONSTRAINT_WORD_LIST,
                                             [](Writer& w) { w.u32(kMaxListEntries + 1); });
                },
                as<OpenReply>()},
        Hostile{"WordListPastTheEnd",
                [] {
                  // Claims 1000 words but carries only one, so reading must stop at the end of the
                  // message.
                  return openReplyWithOption(SANE_TYPE_INT, 0, 4, SANE_CONSTRAINT_WORD_LIST,
                                             [](Writer& w) { w.u32(1000).i32(1); });
                },
                as<OpenReply>()},
        Hostile{"NullInAStringList",
                [] {
                  // A null string as the only entry of a string list.
                  return openReplyWithOption(SANE_TYPE_STRING, 0, 8, SANE_CONSTRAINT_STRING_LIST,
                                             [](Writer& w) { w.u32(1).str(nullptr); });
                },
                as<OpenReply>()},
        Hostile{"PresenceFlagNeitherZeroNorOne",
                [] { return replyWith([](Writer& w) { w.i32(0).i32(0).u32(2).u32(0); }); },
                as<ControlOptionReply>()},
        Hostile{"NulInsideADeviceName",
                [] {
                  return replyWith([](Writer& w) {
                    // Status 0 and one device, whose name is written as length 3 and raw bytes
                    // with a NUL in the middle. Vendor, model and type follow.
                    w.i32(0).u32(1).u32(3).raw("a\0b", 3).str("v").str("m").str("t");
                  });
                },
                as<GetDevicesReply>()},
        Hostile{"OptionValueHuge",
                [] {
                  return replyWith([](Writer& w) {
                    // Status, info and a value flagged present that is 8 bytes over
                    // kMaxOptionBytes, then 0 for no option list. Only the value's size is out of
                    // bounds.
                    const std::vector<uint8_t> big(kMaxOptionBytes + 8);
                    w.i32(0).i32(0).u32(1).bytes(big.data(), static_cast<uint32_t>(big.size()));
                    w.u32(0);
                  });
                },
                as<ControlOptionReply>()},
        Hostile{"FrameDepthThree",
                [] {
                  // A depth of 3 bits.
                  return startReplyWith({SANE_FRAME_GRAY, 1, 64, 64, 8, 3});
                },
                as<StartReply>()},
        Hostile{"FrameLineTooShortForItsPixels",
                [] {
                  // An RGB line of 64 pixels at 8 bits needs 192 bytes, but only 64 are given.
                  return startReplyWith({SANE_FRAME_RGB, 1, 64, 64, 8, 8});
                },
                as<StartReply>()},
        Hostile{"FrameNoPixels",
                [] {
                  // Zero pixels per line.
                  return startReplyWith({SANE_FRAME_GRAY, 1, 64, 0, 8, 8});
                },
                as<StartReply>()},
        Hostile{"FrameLineHuge",
                [] {
                  // One byte per line past kMaxLineBytes.
                  return startReplyWith({SANE_FRAME_GRAY, 1, kMaxLineBytes + 1, 64, 8, 8});
                },
                as<StartReply>()},
        Hostile{"FrameFormatUnknown",
                [] {
                  // A format value outside the frame formats the decoder accepts.
                  return startReplyWith({17, 1, 64, 64, 8, 8});
                },
                as<StartReply>()},
        Hostile{"FrameLinesBelowUnknown",
                [] {
                  // -1 is the line count for an unknown length, as the estimate above shows; -2 is
                  // below it.
                  return startReplyWith({SANE_FRAME_GRAY, 1, 64, 64, -2, 8});
                },
                as<StartReply>()},
        Hostile{"ParametersNegativeLine",
                [] {
                  ParametersReply r;
                  // Negative bytes per line. A ParametersReply accepts zeros, as in
                  // ParametersReplyEstimate, but not this.
                  r.parameters = {SANE_FRAME_GRAY, 1, -64, 64, 8, 8};
                  return encode(r);
                },
                as<ParametersReply>()}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- The ring as a hostile engine may leave it ---------------------------------------

// A ring of the smallest size in ordinary memory, with a frame begun.
struct Ring {
  // By default a grey frame of 100 bytes per line for 100 pixels, 1000 lines at 8 bits: 100000
  // bytes in all. PastTheFramesSize goes one byte beyond that.
  explicit Ring(FrameParameters p = {SANE_FRAME_GRAY, 1, 100, 100, 1000, 8})
      : memory(kRingHeaderBytes + kMinRingDataBytes) {
    // Placement new builds the header's atomics inside the vector's bytes. The vector owns the
    // storage.
    header = new (memory.data()) RingHeader{};
    // attach comes before beginFrame, and the frame given here sets the size that later checks
    // hold written against.
    reader.attach(memory.data(), memory.size());
    reader.beginFrame(p);
  }
  // Declared first, so it is constructed before the constructor body places the header into it.
  std::vector<uint8_t> memory;
  RingHeader* header;
  RingReader reader;
};

TEST(RingReader, TakesWhatTheEngineWroteAcrossTheRingsEnd) {
  Ring ring;
  uint8_t* data = ring.memory.data() + kRingHeaderBytes;
  const std::size_t size = kMinRingDataBytes;
  std::vector<uint8_t> got;
  uint64_t written = 0;
  // One and a half turns of the ring in uneven steps, each byte its
  // position's value.
  while (written < 100000) {
    // The last step is cut to 100000 - written, so exactly the frame's 100000 bytes are written.
    const std::size_t step = std::min<std::size_t>(7001, 100000 - written);
    for (std::size_t i = 0; i < step; ++i)
      data[(written + i) % size] = static_cast<uint8_t>((written + i) % 251);
    written += step;
    ring.header->written.store(written);
    // Each step must report Data, and only then is take called.
    ASSERT_EQ(ring.reader.check(), RingReader::State::Data);
    std::vector<uint8_t> out(5000);
    // take hands out at most 5000 bytes per call and returns 0 once everything written has been
    // taken, so each step is drained completely.
    for (std::size_t n; (n = ring.reader.take(out.data(), out.size())) > 0;)
      got.insert(got.end(), out.begin(), out.begin() + static_cast<std::ptrdiff_t>(n));
    // After draining, the reader publishes its count in consumed, which equals written.
    EXPECT_EQ(ring.header->consumed.load(), written);
  }
  ASSERT_EQ(got.size(), 100000u);
  for (std::size_t i = 0; i < got.size(); ++i) ASSERT_EQ(got[i], i % 251) << i;
  // Every written byte has been taken but the frame is not finished, so the state is Empty rather
  // than Finished.
  EXPECT_EQ(ring.reader.check(), RingReader::State::Empty);
  ring.header->status.store(SANE_STATUS_EOF);
  ring.header->finished.store(1);
  // Finished comes only once the finished flag is set; endStatus then reports the status the
  // engine left, here EOF.
  EXPECT_EQ(ring.reader.check(), RingReader::State::Finished);
  EXPECT_EQ(ring.reader.endStatus(), SANE_STATUS_EOF);
}

struct RingCase {
  const char* name;
  std::function<void(RingHeader&)> spoil;
};

class HostileRing : public ::testing::TestWithParam<RingCase> {};

TEST_P(HostileRing, IsAnEngineFault) {
  Ring ring;
  // Some honest progress first, all of it taken.
  ring.header->written.store(1000);
  ASSERT_EQ(ring.reader.check(), RingReader::State::Data);
  std::vector<uint8_t> out(1000);
  ASSERT_EQ(ring.reader.take(out.data(), out.size()), 1000u);
  GetParam().spoil(*ring.header);
  EXPECT_EQ(ring.reader.check(), RingReader::State::Broken);
}

INSTANTIATE_TEST_SUITE_P(
    Protocol, HostileRing,
    ::testing::Values(
        RingCase{"WrittenGoesBack", [](RingHeader& h) { h.written.store(999); }},
        RingCase{"WrittenBelowWhatWasTaken", [](RingHeader& h) { h.written.store(10); }},
        RingCase{"MoreThanTheRingHolds",
                 [](RingHeader& h) { h.written.store(1000 + kMinRingDataBytes + 1); }},
        RingCase{"PastTheFramesSize", [](RingHeader& h) { h.written.store(100 * 1000 + 1); }},
        RingCase{"FarPastEverything", [](RingHeader& h) { h.written.store(UINT64_MAX); }},
        RingCase{"FinishedWithSuccess",
                 [](RingHeader& h) {
                   h.consumed.store(0);  // the engine's writes to our count change nothing
                   h.written.store(1000);
                   // Every byte written was taken, yet ending with GOOD instead of EOF still
                   // counts as Broken.
                   h.status.store(SANE_STATUS_GOOD);
                   h.finished.store(1);
                 }},
        RingCase{"FinishedWithAnUnknownStatus",
                 [](RingHeader& h) {
                   // A status outside the ones the reader knows, together with finished.
                   h.status.store(1234);
                   h.finished.store(1);
                 }}),
    [](const auto& info) { return std::string(info.param.name); });

// The reader's own count of what it took decides, whatever the header says.
TEST(RingReader, KeepsItsOwnCountOfWhatItTook) {
  Ring ring;
  ring.header->written.store(1000);
  ASSERT_EQ(ring.reader.check(), RingReader::State::Data);
  std::vector<uint8_t> out(1000);
  ASSERT_EQ(ring.reader.take(out.data(), out.size()), 1000u);
  ring.header->consumed.store(0);  // the engine rewinds our count
  // Measured from the reader's own count of 1000, a ring filled exactly kMinRingDataBytes ahead is
  // full but still valid. The rewound consumed is ignored.
  ring.header->written.store(1000 + kMinRingDataBytes);
  EXPECT_EQ(ring.reader.check(), RingReader::State::Data) << "a full ring, read from our count";
  // One byte more than the ring holds past the reader's count makes it Broken.
  ring.header->written.store(1001 + kMinRingDataBytes);
  EXPECT_EQ(ring.reader.check(), RingReader::State::Broken);
}

}  // namespace
