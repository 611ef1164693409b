// Reply bodies on a scripted stream: the three framings and what each
// leaves in the caller's stream, chunk sizes and trailers, bodies cut short,
// and lengths that are only the peer's word.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "http/http_exceptions.h"
#include "support/http_replies.h"
#include "support/stream_client.h"
#include "transport/transport_exceptions.h"

namespace zorapi {
namespace {

using test::BytesOf;
using test::LengthReply;
using test::Reply;
using test::StreamEnd;
using test::StreamReply;

class HttpBodyTest : public test::StreamClientTest {};

// One body framing and the bytes it leaves in the caller's stream.
struct FramingCase {
  const char* Name;
  std::string Reply;
  std::string Body;
};

class BodyFramingTest : public HttpBodyTest, public ::testing::WithParamInterface<FramingCase> {};

TEST_P(BodyFramingTest, BodyArrivesWhole) {
  const FramingCase& c = GetParam();
  // Whole, and a byte per receive: the framing does not depend on how the
  // bytes arrive.
  for (std::size_t piece : {0u, 1u}) {
    SCOPED_TRACE(piece ? "a byte per receive" : "all at once");
    auto stream = NewComponent<test::ScriptedStream>(std::vector<StreamReply>{{c.Reply, StreamEnd::Close, piece}});
    FClient->SetIOHandler(stream.get());
    TMemoryStream response;
    PostFields(response);
    EXPECT_EQ(BytesOf(response), c.Body);
    EXPECT_EQ(response.Position(), response.Size());
    FClient->SetIOHandler(nullptr);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Framings, BodyFramingTest,
    ::testing::Values(
        FramingCase{"length", Reply("HTTP/1.1 200 OK", {"Content-Length: 5"}, "helloEXTRA"), "hello"},
        FramingCase{"lengthCutShort", Reply("HTTP/1.1 200 OK", {"Content-Length: 100"}, std::string(60, 'x')),
                    std::string(60, 'x')},
        FramingCase{"lengthZero", Reply("HTTP/1.1 200 OK", {"Content-Length: 0"}, "ignored"), ""},
        FramingCase{"chunked", Reply("HTTP/1.1 200 OK", {"Transfer-Encoding: chunked"}, "5\r\nhello\r\n0\r\n\r\n"),
                    "hello"},
        FramingCase{"chunkedExtensionsAndTrailer",
                    Reply("HTTP/1.1 200 OK", {"Transfer-Encoding: gzip, Chunked"},
                          "1a;name=value\r\nabcdefghijklmnopqrstuvwxyz\r\n  1A  \r\nABCDEFGHIJKLMNOPQRSTUVWXYZ\r\n"
                          "0\r\nX-Trace: 7\r\n\r\n"),
                    "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ"},
        FramingCase{"malformedChunkSizeEndsTheBody",
                    Reply("HTTP/1.1 200 OK", {"Transfer-Encoding: chunked"}, "3\r\nabc\r\n0x1A\r\n\r\n"), "abc"},
        FramingCase{"untilClose", Reply("HTTP/1.0 200 OK", {}, "all of it until the close"),
                    "all of it until the close"},
        FramingCase{"contentCodingKept",
                    Reply("HTTP/1.1 200 OK", {"Content-Encoding: gzip", "Content-Length: 4"},
                          std::string("\x1f\x8b\x08\x00", 4)),
                    std::string("\x1f\x8b\x08\x00", 4)},
        FramingCase{"htmlBodyUnchangedByMetaScan",
                    LengthReply("HTTP/1.1 200 OK",
                                "<html><head><meta http-equiv=\"Set-Cookie\" content=\"a=b\"></head></html>",
                                {"Content-Type: text/html"}),
                    "<html><head><meta http-equiv=\"Set-Cookie\" content=\"a=b\"></head></html>"}),
    [](const auto& info) { return std::string(info.param.Name); });

// Bytes after a length body stay on the connection, unread.
TEST_F(HttpBodyTest, ExtraBytesAfterALengthBodyAreNotTaken) {
  Script({{Reply("HTTP/1.1 200 OK", {"Content-Length: 5", "Connection: keep-alive"}, "helloEXTRA"), StreamEnd::Hold}});
  EXPECT_EQ(PostFields(), "hello");
  ASSERT_TRUE(FStream->ConnectionOpen()) << "the reply kept the connection";
  EXPECT_EQ(FStream->InputBuffer()->Size(), 5);
}

TEST_F(HttpBodyTest, ChunkedTrailerIsAppendedToTheRawHeadersOnly) {
  Script({{Reply("HTTP/1.1 200 OK", {"Transfer-Encoding: chunked", "Content-Type: text/plain"},
                 "2\r\nhi\r\n0\r\nX-Trace: 7\r\nContent-Type: text/html\r\n\r\n")}});
  EXPECT_EQ(PostFields(), "hi");
  EXPECT_EQ(FClient->Response().RawHeaders().ValueOfName(u"X-Trace"), u"7");
  EXPECT_EQ(FClient->Response().ContentType(), u"text/plain") << "the header record is not read again";
}

TEST_F(HttpBodyTest, ChunkSizeOf2GiBOrMoreIsRefusedAsMalformed) {
  // A size wider than 32 bits must not read as 0, which would end the body
  // at once and take the chunk's data for trailer lines.
  struct Row {
    std::string Size;
    std::u16string Message;
  };
  const Row rows[] = {
      {"ffffffff", u"Chunk size too large: ffffffff"},
      {"80000000", u"Chunk size too large: 80000000"},
      {"100000000", u"Chunk size too large: 100000000"},
      {"  0000000080000000;ext=1 ", u"Chunk size too large: 0000000080000000"},
      {"FFFFFFFFFFFFFFFFFFFF", u"Chunk size too large: FFFFFFFFFFFFFFFF..."},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.Size);
    FStream->Add({Reply("HTTP/1.1 200 OK", {"Transfer-Encoding: chunked"},
                        r.Size + "\r\n<output>lost</output>\r\n0\r\n\r\n"),
                  StreamEnd::Hold});
    TMemoryStream response;
    try {
      PostFields(response);
      ADD_FAILURE() << "the reply was taken, with body \"" << BytesOf(response) << "\"";
    } catch (const EIdHTTPMalformedReply& e) {
      EXPECT_EQ(e.Message(), r.Message);
    }
    EXPECT_FALSE(FStream->ConnectionOpen());
  }
}

TEST_F(HttpBodyTest, ChunkSizeBelow2GiBIsReadWhateverItsLeadingZeros) {
  Script({{Reply("HTTP/1.1 200 OK", {"Transfer-Encoding: chunked"}, "00000000000000000003\r\nabc\r\n0\r\n\r\n")}});
  EXPECT_EQ(PostFields(), "abc");
}

TEST_F(HttpBodyTest, HugeAnnouncedLengthDoesNotAllocateAheadOfTheBytes) {
  // The stream grows as the bytes arrive: what the peer announces may be
  // reserved only up to a small bound.
  constexpr std::size_t kBound = 64 * 1024 * 1024;
  struct Row {
    const char* Name;
    std::string Reply;
    bool Completes;
  };
  const Row rows[] = {
      {"length", Reply("HTTP/1.1 200 OK", {"Content-Length: 9000000000"}, "tiny"), true},
      {"chunk", Reply("HTTP/1.1 200 OK", {"Transfer-Encoding: chunked"}, "7fffffff\r\ntiny"), false},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.Name);
    FStream->Add({r.Reply});
    TMemoryStream response;
    if (r.Completes) {
      PostFields(response);
    } else {
      EXPECT_THROW(PostFields(response), EIdConnClosedGracefully);
    }
    EXPECT_EQ(BytesOf(response), "tiny");
    EXPECT_LE(response.Capacity(), kBound);
  }
}

TEST_F(HttpBodyTest, ChunkedBodyCutByTheCloseRaisesAndKeepsWhatCame) {
  for (const char* cut : {"a\r\nabc", "3\r\nabc\r\n", "3\r\nabc\r\n0\r\nX-Trailer: 1\r\n"}) {
    SCOPED_TRACE(::testing::PrintToString(std::string(cut)));
    FStream->Add({Reply("HTTP/1.1 200 OK", {"Transfer-Encoding: chunked"}, cut)});
    TMemoryStream response;
    EXPECT_THROW(PostFields(response), EIdConnClosedGracefully);
    EXPECT_EQ(BytesOf(response), "abc") << "the bytes read so far stay";
    EXPECT_FALSE(FStream->ConnectionOpen());
  }
}

// The reply after a peer's reset in the middle of a body: the bytes read
// so far stay, the error reaches the caller, the connection is closed.
TEST_F(HttpBodyTest, ResetInsideABodyRaisesTheSocketError) {
  for (const std::string& reply : {Reply("HTTP/1.1 200 OK", {"Content-Length: 10"}, "abc"),
                                   Reply("HTTP/1.1 200 OK", {"Transfer-Encoding: chunked"}, "a\r\nabc"),
                                   Reply("HTTP/1.0 200 OK", {}, "abc")}) {
    SCOPED_TRACE(reply);
    FStream->Add({reply, StreamEnd::Reset});
    TMemoryStream response;
    try {
      PostFields(response);
      ADD_FAILURE() << "the reset went unnoticed";
    } catch (const EIdSocketError& e) {
      EXPECT_EQ(e.LastError(), 10054);
    }
    EXPECT_EQ(BytesOf(response), "abc");
    EXPECT_FALSE(FStream->ConnectionOpen());
  }
}

}  // namespace
}  // namespace zorapi
