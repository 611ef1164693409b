/*
 * Follows an HTTP exchange as the client reports it: it prints a trace, with > for sent lines, <
 * for received lines and * for notes, when a stream is given, and it records what Diagnose needs:
 * the host and port, whether the connection opened, whether the request head went out, and any
 * shortfall in the reply body.
 */
#include "wire_trace.h"

#include "core/text.h"
#include "http/http_response.h"
#include "message_text.h"

namespace zorapi::cli {
namespace {

// All of a stream, its position left as it was.
std::string StreamBytes(TStream& AStream) {
  const std::int64_t position = AStream.Position();
  AStream.SetPosition(0);
  std::string bytes;
  char block[4096];
  for (std::size_t n; (n = AStream.Read(block, sizeof block)) != 0;) bytes.append(block, n);
  AStream.SetPosition(position);
  return bytes;
}

std::string Decimal(std::int64_t value) { return std::to_string(value); }

// Bytes as text, one character per byte; a form body is ASCII.
std::u16string ByteText(std::string_view bytes) {
  std::u16string text;
  // Each byte becomes the code point of the same value, so a byte outside ASCII prints as one
  // character instead of failing to decode.
  for (unsigned char b : bytes) text += static_cast<char16_t>(b);
  return text;
}

}  // namespace

WireTrace::WireTrace(std::FILE* AVerbose) : FVerbose(AVerbose) {}

void WireTrace::Line(const char* APrefix, const std::string& AText) {
  if (FVerbose) std::fprintf(FVerbose, "%s%s\n", APrefix, AText.c_str());
}

void WireTrace::Note(const std::string& AText) { Line("* ", AText); }

void WireTrace::Connecting(const std::u16string& AHost, TIdPort APort) {
  FHost = AHost;
  FPort = APort;
  Note("Connecting to " + Printable(AHost) + " port " + Decimal(APort));
}

void WireTrace::Connected() {
  FConnectionOpened = true;
  Note("Connected to " + Printable(FHost) + " port " + Decimal(FPort));
}

void WireTrace::RequestHeadSent(const std::u16string& ARequestLine, const TIdHeaderList& AHeaderLines) {
  // Recorded even without verbose output, so that Diagnose can tell a connection lost during the
  // reply from one lost while the request was being sent.
  FRequestSent = true;
  Line("> ", Printable(ARequestLine));
  for (int i = 0; i < AHeaderLines.Count(); ++i)
    if (!AHeaderLines[i].empty()) Line("> ", Printable(AHeaderLines[i]));
  Line(">", "");
}

void WireTrace::RequestBodySent(TStream& ABody) {
  // The body is read only for the verbose trace, and its password field is masked first.
  if (!FVerbose) return;
  const std::string body = StreamBytes(ABody);
  Note("Request body (" + Decimal(static_cast<std::int64_t>(body.size())) +
       " bytes): " + Printable(ByteText(MaskedFormBody(body))));
}

void WireTrace::ResponseHeadRead(TIdHTTPResponse& AResponse) {
  Line("< ", Printable(AResponse.ResponseText()));
  const TIdHeaderList& lines = AResponse.RawHeaders();
  for (int i = 0; i < lines.Count(); ++i) Line("< ", Printable(lines[i]));
  Line("<", "");
}

void WireTrace::ResponseBodyRead(TIdHTTPResponse& AResponse, std::int64_t AByteCount) {
  // Reset for each reply body so that a shortfall from an earlier reply does not carry over.
  FShortfall.reset();
  std::string note = "Reply body: " + Decimal(AByteCount) + " bytes";
  const bool chunked = FindText(u"chunked", AResponse.TransferEncoding()) != std::u16string::npos;
  // A chunked body announces no length to compare with; 600 bytes read against a Content-Length of
  // 1000 records a shortfall of 600 of 1000.
  if (!chunked && AResponse.HasContentLength() && AResponse.ContentLength() > AByteCount) {
    FShortfall = Shortfall{AByteCount, AResponse.ContentLength()};
    note += " of the " + Decimal(AResponse.ContentLength()) + " announced";
  }
  Note(note);
}

}  // namespace zorapi::cli
