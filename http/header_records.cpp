/*
 * Converts between an HTTP header list and typed fields. ReadHeaders parses FRawHeaders into the
 * fields, and WriteHeaders clears FRawHeaders and rebuilds it from them. The request and response
 * classes each run the entity part first and then handle their own headers, so their writes can
 * count on the list having just been emptied. TIdEntityRanges turns a Range value into start, end
 * and suffix items and back again. The proxy record builds Proxy-Authorization from an
 * authentication object that it drops whenever the server or port changes.
 */
#include "http/header_records.h"

#include "core/text.h"
#include "http/header_values.h"
#include "http/http_dates.h"
#include "platform/clock.h"

namespace zorapi {
namespace {

// The text before the first ADelim, removed with it from VText; all of
// VText when there is none.
std::u16string_view Fetch(std::u16string_view& VText, char16_t ADelim) {
  // Example: on "bytes 0-499/1234", Fetch with ' ' gives "bytes" and leaves "0-499/1234". Fetch
  // with '/' then gives "0-499" and leaves "1234", and Fetch with ' ' gives "1234" and leaves the
  // text empty.
  const std::size_t at = VText.find(ADelim);
  const std::u16string_view head = VText.substr(0, at);
  // Emptying VText when no delimiter is found is what ends the loops that call Fetch until the
  // text is used up.
  VText = at == std::u16string_view::npos ? std::u16string_view{} : VText.substr(at + 1);
  return head;
}

// Callers in this file pass -1 as the default, which marks a number as unset, just as Clear does.
std::int64_t ToInt64Def(std::u16string_view AText, std::int64_t ADefault) {
  return TextToIntDef<std::int64_t>(AText, ADefault);
}

// ReplaceValue of a header line. AAbsent says the list holds no line of
// that name (it was just emptied, and the names written into it since are
// all different): ReplaceValue would then append the line, and does so
// here without looking for the name first.
void WriteHeader(TIdHeaderList& AHeaders, std::u16string_view AName, std::u16string_view AValue, bool AAbsent) {
  // On an emptied list AddValue and ReplaceValue leave the same lines. The only difference is that
  // AddValue skips the search by name.
  if (AAbsent)
    AHeaders.AddValue(AName, AValue);
  else
    AHeaders.ReplaceValue(AName, AValue);
}

void WriteIfNotEmpty(TIdHeaderList& AHeaders, std::u16string_view AName, std::u16string_view AValue,
                     bool AAbsent = false) {
  if (!AValue.empty()) WriteHeader(AHeaders, AName, AValue, AAbsent);
}

// Dates at or below 0 count as unset; Clear stores 0 in every date field.
void WriteDateIfSet(TIdHeaderList& AHeaders, std::u16string_view AName, TDateTime AValue, bool AAbsent = false) {
  if (AValue > 0) WriteHeader(AHeaders, AName, HttpDateText(AValue), AAbsent);
}

// The value a scheme object yields, attaching a "Basic" one with the given
// credentials first when none is attached and Basic is the default.
std::u16string SchemeValue(std::unique_ptr<TIdAuthentication>& VAuthentication, bool ABasicByDefault,
                           const std::u16string& AUsername, const std::u16string& APassword) {
  // With no object attached and Basic not the default, the result is empty, so WriteIfNotEmpty
  // writes no header.
  if (!VAuthentication) {
    if (!ABasicByDefault) return {};
    // The new object stays attached through VAuthentication. Later calls reuse it, and its
    // credentials are the ones given when it was created.
    VAuthentication = std::make_unique<TIdBasicAuthentication>();
    VAuthentication->SetUsername(AUsername);
    VAuthentication->SetPassword(APassword);
  }
  return VAuthentication->Authentication();
}

}  // namespace

// --- TIdEntityRanges ---------------------------------------------------------

TIdEntityRange& TIdEntityRanges::Add() { return FRanges.emplace_back(); }

std::u16string TIdEntityRanges::Text() const {
  std::u16string ranges;
  for (const TIdEntityRange& r : FRanges) {
    std::u16string one;
    // Example: items (0,499), (500, no end) and (suffix 500) with units "bytes" give
    // "bytes=0-499,500-,-500".
    if (r.StartPos >= 0) {
      one = IntToText(r.StartPos) + u"-";
      if (r.EndPos >= 0) one += IntToText(r.EndPos);
    } else if (r.SuffixLength >= 0) {
      one = u"-" + IntToText(r.SuffixLength);
    } else {
      // An item with neither a start nor a suffix length is left out. If every item is left out,
      // Text is empty and no Range header is written.
      continue;
    }
    if (!ranges.empty()) ranges += u',';
    ranges += one;
  }
  if (ranges.empty()) return {};
  return FUnits + u"=" + ranges;
}

void TIdEntityRanges::SetText(std::u16string_view AValue) {
  FRanges.clear();
  // Example: "bytes=0-499, -500" gives units "bytes", an item with StartPos 0 and EndPos 499, and
  // an item with SuffixLength 500.
  std::u16string_view rest = TrimView(AValue);
  const std::size_t eq = rest.find(u'=');
  if (eq != std::u16string_view::npos) {
    FUnits = Trim(rest.substr(0, eq));
    rest.remove_prefix(eq + 1);
  } else {
    FUnits.clear();
  }
  // Text without "=" is read as ranges only, under the units "bytes".
  if (FUnits.empty()) FUnits = u"bytes";
  while (!rest.empty()) {
    std::u16string_view item = TrimView(Fetch(rest, u','));
    // Empty items, as in "0-1,,5-9", are skipped.
    if (item.empty()) continue;
    TIdEntityRange r;
    const std::u16string_view start = TrimView(Fetch(item, u'-'));
    if (start.empty()) {
      r.SuffixLength = ToInt64Def(item, -1);
    } else {
      r.StartPos = ToInt64Def(start, -1);
      r.EndPos = ToInt64Def(item, -1);
    }
    FRanges.push_back(r);
  }
}

// --- TIdEntityHeaderInfo -----------------------------------------------------

TIdEntityHeaderInfo::TIdEntityHeaderInfo(TComponent* AOwner) : FOwner(AOwner) {
  // With 1024 in place of the list's default fold length of 78, raw header lines up to that length
  // stay on one line when written.
  FRawHeaders.SetFoldLength(1024);
  // The qualified call resets only the entity fields; each derived constructor calls its own Clear
  // afterwards.
  TIdEntityHeaderInfo::Clear();
}

void TIdEntityHeaderInfo::Assign(const TIdEntityHeaderInfo& ASource) {
  if (&ASource == this) return;
  // Assigning through the TStringList base copies the lines but not the header list's own
  // separator and folding settings.
  static_cast<TStringList&>(FRawHeaders) = static_cast<const TStringList&>(ASource.FRawHeaders);
  FCacheControl = ASource.FCacheControl;
  FCharSet = ASource.FCharSet;
  FContentDisposition = ASource.FContentDisposition;
  FContentEncoding = ASource.FContentEncoding;
  FContentLanguage = ASource.FContentLanguage;
  FContentType = ASource.FContentType;
  FContentVersion = ASource.FContentVersion;
  FContentLength = ASource.FContentLength;
  FContentRangeEnd = ASource.FContentRangeEnd;
  FContentRangeStart = ASource.FContentRangeStart;
  FContentRangeInstanceLength = ASource.FContentRangeInstanceLength;
  FContentRangeUnits = ASource.FContentRangeUnits;
  FDate = ASource.FDate;
  FETag = ASource.FETag;
  FExpires = ASource.FExpires;
  FLastModified = ASource.FLastModified;
}

void TIdEntityHeaderInfo::Clear() {
  FCacheControl.clear();
  FRawHeaders.Clear();
  FCharSet.clear();
  FConnection.clear();
  FContentDisposition.clear();
  FContentEncoding.clear();
  FContentLanguage.clear();
  // A value of -1 marks a number as absent: WriteHeaders writes Content-Length only when it is at
  // least 0.
  FContentLength = -1;
  FContentRangeEnd = -1;
  FContentRangeStart = -1;
  FContentRangeInstanceLength = -1;
  FContentRangeUnits.clear();
  FContentType.clear();
  FContentVersion.clear();
  FDate = 0;
  FExpires = 0;
  FETag.clear();
  FLastModified = 0;
}

void TIdEntityHeaderInfo::SetContentLength(std::int64_t AValue) {
  FContentLength = AValue;
  // A missing or unparsable Content-Length reaches this method as -1, which sets FHasContentLength
  // to false.
  FHasContentLength = AValue >= 0;
}

void TIdEntityHeaderInfo::SetContentType(std::u16string_view AValue) {
  if (AValue.empty()) {
    FContentType.clear();
    FCharSet.clear();
    return;
  }
  std::u16string charSet;
  // Example: "text/html; charset=UTF-8" stores "text/html" in FContentType and puts "UTF-8" into
  // charSet.
  FContentType = RemoveParam(AValue, u"charset", charSet, QuoteHTTP);
  if (charSet.empty() && HasMediaType(FContentType, u"text")) {
    const std::u16string subtype = MediaSubtypeOf(FContentType);
    const bool xml = SameText(subtype, u"xml") || SameText(subtype, u"xml-external-parsed-entity") ||
                     EndsText(u"+xml", subtype);
    // A text type with no charset gets a default. For example, "text/xml" or "image/svg+xml"-style
    // subtypes ending in "+xml" give us-ascii, and "text/plain" gives ISO-8859-1.
    charSet = xml ? u"us-ascii" : u"ISO-8859-1";
  }
  // When no charset is given or derived, as with "application/json", FCharSet keeps its previous
  // value.
  if (!charSet.empty()) FCharSet = std::move(charSet);
}

void TIdEntityHeaderInfo::SetCustomHeaders(const TStringList& AValue) {
  if (&AValue == &FCustomHeaders) return;
  static_cast<TStringList&>(FCustomHeaders) = AValue;
}

void TIdEntityHeaderInfo::ReadHeaders() {
  // Every header read here found in one pass over the lines; each value is
  // read as ValueOfName gives it, from the line itself where it can be.
  enum { CacheControl, Connection, ContentVersion, ContentDisposition, ContentEncoding, ContentLanguage,
         ContentType, ContentLength, ContentRange, Date, LastModified, Expires, ETag, Pragma, TransferEncoding,
         Count };
  static constexpr std::u16string_view kNames[Count] = {
      u"Cache-control",    u"Connection",     u"Content-Version", u"Content-Disposition", u"Content-Encoding",
      u"Content-Language", u"Content-Type",   u"Content-Length",  u"Content-Range",       u"Date",
      u"Last-Modified",    u"Expires",        u"ETag",            u"Pragma",              u"Transfer-Encoding"};
  const TIdHeaderList& h = FRawHeaders;
  int lines[Count];
  // An entry of lines is -1 for a header that is absent. ValueAtLine then yields an empty value,
  // which clears the field.
  h.IndexOfNames(kNames, lines, Count);
  std::u16string folded;  // a value folded over lines, put together
  // A view that holds until the next call.
  const auto value = [&](int AHeader) { return h.ValueViewAtLine(lines[AHeader], folded); };
  const auto read = [&](int AHeader, std::u16string& VField) { h.ValueAtLine(lines[AHeader], VField); };

  read(CacheControl, FCacheControl);
  read(Connection, FConnection);
  read(ContentVersion, FContentVersion);
  read(ContentDisposition, FContentDisposition);
  read(ContentEncoding, FContentEncoding);
  read(ContentLanguage, FContentLanguage);
  SetContentType(value(ContentType));
  SetContentLength(ToInt64Def(value(ContentLength), -1));

  // These are reset first, so a missing Content-Range leaves all four unset.
  FContentRangeStart = -1;
  FContentRangeEnd = -1;
  FContentRangeInstanceLength = -1;
  FContentRangeUnits.clear();
  // Example: "bytes 0-499/1234" gives units "bytes", start 0, end 499 and instance length 1234.
  if (std::u16string_view rest = value(ContentRange); !rest.empty()) {
    const std::u16string_view units = Fetch(rest, u' ');
    std::u16string_view range = Fetch(rest, u'/');
    const std::u16string_view instance = Fetch(rest, u' ');
    FContentRangeUnits.assign(units);
    FContentRangeStart = ToInt64Def(Fetch(range, u'-'), -1);
    FContentRangeEnd = ToInt64Def(range, -1);
    FContentRangeInstanceLength = ToInt64Def(instance, -1);
  }

  const std::u16string_view date = value(Date);
  // A missing Date is replaced by the local current time, so FDate is always set after a read.
  FDate = date.empty() ? platform::LocalNow() : HttpDateToLocal(date);
  FLastModified = HttpDateToLocal(value(LastModified));

  const std::u16string_view expires = value(Expires);
  FExpires = 0;
  if (!expires.empty()) {
    std::int64_t seconds;
    if (TryTextToInt(expires, seconds)) {
      // A number of seconds from now, as some servers send; negative is past.
      FExpires = seconds < 0 ? 0 : IncSeconds(platform::LocalNow(), static_cast<double>(seconds));
    } else {
      try {
        FExpires = HttpDateToLocal(expires);
      } catch (const EIdFailedToRetreiveTimeZoneInfo&) {
        // If the time zone lookup fails, the expiry is set to one second before now.
        FExpires = IncSeconds(platform::LocalNow(), -1);
      }
    }
  }

  read(ETag, FETag);
  read(Pragma, FPragma);
  read(TransferEncoding, FTransferEncoding);
}

void TIdEntityHeaderInfo::WriteHeaders() {
  TIdHeaderList& h = FRawHeaders;
  // Clearing the list first is what makes every name written below absent. The order of the writes
  // is the order of the lines in the list.
  h.Clear();
  // Every name of this part differs from the others: each is absent until
  // it is written.
  constexpr bool absent = true;
  WriteIfNotEmpty(h, u"Connection", FConnection, absent);
  WriteIfNotEmpty(h, u"Content-Version", FContentVersion, absent);
  WriteIfNotEmpty(h, u"Content-Disposition", FContentDisposition, absent);
  WriteIfNotEmpty(h, u"Content-Encoding", FContentEncoding, absent);
  WriteIfNotEmpty(h, u"Content-Language", FContentLanguage, absent);
  if (!FContentType.empty()) {
    WriteHeader(h, u"Content-Type", FContentType, absent);
    // The charset is added as a parameter after the bare media type that SetContentType left in
    // FContentType.
    h.SetParamValue(u"Content-Type", u"charset", FCharSet);
  }
  if (FContentLength >= 0) WriteHeader(h, u"Content-Length", IntToText(FContentLength), absent);
  WriteIfNotEmpty(h, u"Cache-control", FCacheControl, absent);
  WriteDateIfSet(h, u"Date", FDate, absent);
  WriteIfNotEmpty(h, u"ETag", FETag, absent);
  WriteDateIfSet(h, u"Expires", FExpires, absent);
  WriteIfNotEmpty(h, u"Pragma", FPragma, absent);
  WriteIfNotEmpty(h, u"Transfer-Encoding", FTransferEncoding, absent);
  // Custom lines are appended raw after the standard ones and may repeat any of their names.
  if (FCustomHeaders.Count() > 0) h.SetText(h.Text() + FCustomHeaders.Text());
}

// --- TIdRequestHeaderInfo ----------------------------------------------------

TIdRequestHeaderInfo::TIdRequestHeaderInfo(TComponent* AOwner) : TIdEntityHeaderInfo(AOwner) {
  TIdRequestHeaderInfo::Clear();
}

void TIdRequestHeaderInfo::Assign(const TIdEntityHeaderInfo& ASource) {
  // A source that is not a request object goes through the entity Assign.
  const auto* source = dynamic_cast<const TIdRequestHeaderInfo*>(&ASource);
  if (source == nullptr) {
    TIdEntityHeaderInfo::Assign(ASource);
    return;
  }
  if (source == this) return;
  FAccept = source->FAccept;
  FAcceptCharSet = source->FAcceptCharSet;
  FAcceptEncoding = source->FAcceptEncoding;
  FAcceptLanguage = source->FAcceptLanguage;
  FFrom = source->FFrom;
  FUserName = source->FUserName;
  FPassword = source->FPassword;
  FReferer = source->FReferer;
  FUserAgent = source->FUserAgent;
  FBasicByDefault = source->FBasicByDefault;
  FRanges = source->FRanges;
  FMethodOverride = source->FMethodOverride;
}

void TIdRequestHeaderInfo::Clear() {
  // These defaults last only until ReadHeaders, which overwrites each field with the header's
  // value, or with an empty value when the header is absent.
  FAccept = u"text/html, */*";
  FAcceptCharSet.clear();
  FUserAgent = u"Mozilla/3.0 (compatible; Zora Library)";
  FRanges.Clear();
  FBasicByDefault = false;
  FMethodOverride.clear();
  TIdEntityHeaderInfo::Clear();
}

void TIdRequestHeaderInfo::ReadHeaders() {
  TIdEntityHeaderInfo::ReadHeaders();
  const TIdHeaderList& h = FRawHeaders;
  FAccept = h.ValueOfName(u"Accept");
  FAcceptCharSet = h.ValueOfName(u"Accept-Charset");
  FAcceptEncoding = h.ValueOfName(u"Accept-Encoding");
  FAcceptLanguage = h.ValueOfName(u"Accept-Language");
  FHost = h.ValueOfName(u"Host");
  FFrom = h.ValueOfName(u"From");
  FReferer = h.ValueOfName(u"Referer");
  FUserAgent = h.ValueOfName(u"User-Agent");
  // An absent Range header gives an empty value, which leaves FRanges with no items.
  FRanges.SetText(h.ValueOfName(u"Range"));
  FMethodOverride = h.ValueOfName(u"X-HTTP-Method-Override");
}

void TIdRequestHeaderInfo::WriteHeaders() {
  TIdEntityHeaderInfo::WriteHeaders();
  TIdHeaderList& h = FRawHeaders;
  // The names of this part differ from each other and from the entity
  // part's, so without custom lines each is absent until it is written; a
  // custom line may hold any of them.
  const bool absent = FCustomHeaders.Count() == 0;
  WriteIfNotEmpty(h, u"Proxy-Connection", FProxyConnection, absent);
  WriteIfNotEmpty(h, u"Host", FHost, absent);
  WriteIfNotEmpty(h, u"Accept", FAccept, absent);
  WriteIfNotEmpty(h, u"Accept-Charset", FAcceptCharSet, absent);
  WriteIfNotEmpty(h, u"Accept-Encoding", FAcceptEncoding, absent);
  WriteIfNotEmpty(h, u"Accept-Language", FAcceptLanguage, absent);
  WriteIfNotEmpty(h, u"From", FFrom, absent);
  WriteIfNotEmpty(h, u"Referer", FReferer, absent);
  WriteIfNotEmpty(h, u"User-Agent", FUserAgent, absent);
  if (!FRanges.Empty()) WriteIfNotEmpty(h, u"Range", FRanges.Text(), absent);
  // If-Modified-Since is written from FLastModified, the same field that Last-Modified is read
  // into.
  WriteDateIfSet(h, u"If-Modified-Since", FLastModified, absent);
  // SchemeValue may attach a new Basic object to FAuthentication as a side effect; later writes
  // reuse it.
  if (FAuthentication || FBasicByDefault)
    WriteIfNotEmpty(h, u"Authorization", SchemeValue(FAuthentication, FBasicByDefault, FUserName, FPassword), absent);
  WriteIfNotEmpty(h, u"X-HTTP-Method-Override", FMethodOverride, absent);
}

// --- TIdResponseHeaderInfo ---------------------------------------------------

TIdResponseHeaderInfo::TIdResponseHeaderInfo(TComponent* AOwner) : TIdEntityHeaderInfo(AOwner) {
  FContentType = u"text/html";
  FCharSet = u"ISO-8859-1";
  // Clear sets these same defaults again after the entity Clear has emptied them.
  TIdResponseHeaderInfo::Clear();
}

void TIdResponseHeaderInfo::Clear() {
  TIdEntityHeaderInfo::Clear();
  FContentType = u"text/html";
  FCharSet = u"ISO-8859-1";
  FAcceptRanges.clear();
  FLocation.clear();
  FServer.clear();
  FProxyAuthenticate.Clear();
  FWWWAuthenticate.Clear();
}

void TIdResponseHeaderInfo::SetProxyAuthenticate(const TStringList& AValue) {
  if (&AValue != &FProxyAuthenticate) static_cast<TStringList&>(FProxyAuthenticate) = AValue;
}

void TIdResponseHeaderInfo::SetWWWAuthenticate(const TStringList& AValue) {
  if (&AValue != &FWWWAuthenticate) static_cast<TStringList&>(FWWWAuthenticate) = AValue;
}

void TIdResponseHeaderInfo::ReadHeaders() {
  TIdEntityHeaderInfo::ReadHeaders();
  enum { Location, Server, ProxyConnection, AcceptRanges, Count };
  static constexpr std::u16string_view kNames[Count] = {u"Location", u"Server", u"Proxy-Connection",
                                                         u"Accept-Ranges"};
  const TIdHeaderList& h = FRawHeaders;
  int lines[Count];
  h.IndexOfNames(kNames, lines, Count);
  h.ValueAtLine(lines[Location], FLocation);
  h.ValueAtLine(lines[Server], FServer);
  h.ValueAtLine(lines[ProxyConnection], FProxyConnection);
  // Both lists are cleared first because Extract appends to them. Every challenge header is
  // collected, not just the first.
  FWWWAuthenticate.Clear();
  FProxyAuthenticate.Clear();
  static constexpr std::u16string_view kChallenges[] = {u"WWW-Authenticate", u"Proxy-Authenticate"};
  TStringList* const challengeLists[] = {&FWWWAuthenticate, &FProxyAuthenticate};
  // A single walk over the lines fills both lists, each header and its continuation lines at a
  // time.
  h.Extract(kChallenges, challengeLists, 2);
  h.ValueAtLine(lines[AcceptRanges], FAcceptRanges);
}

void TIdResponseHeaderInfo::WriteHeaders() {
  TIdEntityHeaderInfo::WriteHeaders();
  TIdHeaderList& h = FRawHeaders;
  if (HasContentRange() || HasContentRangeInstance()) {
    std::u16string value = FContentRangeUnits.empty() ? std::u16string(u"bytes") : FContentRangeUnits;
    value += u' ';
    value += HasContentRange() ? IntToText(FContentRangeStart) + u"-" + IntToText(FContentRangeEnd)
                               : std::u16string(u"*");
    value += u'/';
    value += HasContentRangeInstance() ? IntToText(FContentRangeInstanceLength) : std::u16string(u"*");
    h.ReplaceValue(u"Content-Range", value);
  }
  // No absent flag is passed here, because custom lines appended by the entity write may already
  // hold these names.
  WriteIfNotEmpty(h, u"Accept-Ranges", FAcceptRanges);
  WriteDateIfSet(h, u"Last-Modified", FLastModified);
}

// --- TIdProxyConnectionInfo --------------------------------------------------

void TIdProxyConnectionInfo::Assign(const TIdProxyConnectionInfo& ASource) {
  if (&ASource == this) return;
  FPassword = ASource.FPassword;
  FPort = ASource.FPort;
  FServer = ASource.FServer;
  FUsername = ASource.FUsername;
  FBasicByDefault = ASource.FBasicByDefault;
}

void TIdProxyConnectionInfo::Clear() {
  FServer.clear();
  FUsername.clear();
  FPassword.clear();
  FPort = 0;
}

void TIdProxyConnectionInfo::SetProxyPort(int AValue) {
  // A new port or server drops the authentication object. SetHeaders then builds a fresh one,
  // which is Basic from the current credentials when Basic is the default.
  if (AValue != FPort) FAuthentication.reset();
  FPort = AValue;
}

void TIdProxyConnectionInfo::SetProxyServer(std::u16string AValue) {
  // SameText ignores case, so a change in letter case alone keeps the object.
  if (!SameText(AValue, FServer)) FAuthentication.reset();
  FServer = std::move(AValue);
}

void TIdProxyConnectionInfo::SetHeaders(TIdHeaderList& AHeaders) {
  // ReplaceValue is used because AHeaders may already hold this header. An empty value writes
  // nothing, which leaves any existing line in place.
  WriteIfNotEmpty(AHeaders, u"Proxy-Authorization",
                  SchemeValue(FAuthentication, FBasicByDefault, FUsername, FPassword));
}

}  // namespace zorapi
