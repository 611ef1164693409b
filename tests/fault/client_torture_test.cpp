// The allocation torture through the HTTP client: the form POST of each
// operation, on a client that has posted before and as the first POST of a
// new client. A successful reply must leave its whole body in the stream,
// an error reply must raise its status and its whole body as text, and the
// cookies the client keeps must be those that calls without a fault leave.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>

#include "api/new_httpcli.h"
#include "core/streams.h"
#include "core/string_list.h"
#include "core/text_encoding.h"
#include "fault/reply_peer.h"
#include "fault/torture.h"
#include "fault/torture_rows.h"
#include "http/cookie_manager.h"
#include "http/http_exceptions.h"
#include "support/helpers.h"
#include "support/http_replies.h"

namespace zorapi::fault {
namespace {

using test::Narrow;

// The listed cookies in list order, and the size of the collection that
// owns them.
std::string CookieListText(TIdHTTP& AClient) {
  TIdCookieManager* manager = AClient.CookieManager();
  if (!manager) return "(no store)";
  TIdCookies& store = *manager->CookieCollection();
  std::string text;
  const TIdCookieList& list = store.LockCookieList(caRead);
  for (const TIdCookie* cookie : list)
    text += Narrow(cookie->CookieName() + u"=" + cookie->Value() + u" " + cookie->Domain() + cookie->Path()) + "; ";
  store.UnlockCookieList(caRead);
  return text + "(" + std::to_string(store.Count()) + " in the collection)";
}

std::string CookiesDiffer(const std::string& ANow, const std::string& AExpected) {
  return ANow == AExpected ? std::string() : "cookies " + ANow + " where calls without a fault leave " + AExpected;
}

bool SameBytes(const TMemoryStream& AStream, const std::string& ABytes) {
  return static_cast<std::size_t>(AStream.Size()) == ABytes.size() &&
         std::equal(ABytes.begin(), ABytes.end(), reinterpret_cast<const char*>(AStream.Memory()));
}

// What a POST must give: the body of a successful reply, or the error the
// others raise.
struct ClientExpectation {
  bool Succeeds = false;
  std::string Body;
  std::int32_t Code = 0;
  std::u16string StatusLine;
  std::u16string ErrorText;
};

Outcome ClientCall(TIdHTTP& AClient, const std::u16string& AURL, TStringList& AFields,
                   const ClientExpectation& AExpected) {
  TMemoryStream response;
  try {
    AClient.Post(AURL, &AFields, &response, &UTF8Encoding());
  } catch (const EIdHTTPProtocolException& e) {
    const bool right = !AExpected.Succeeds && e.ErrorCode() == AExpected.Code &&
                       e.Message() == AExpected.StatusLine && e.ErrorMessage() == AExpected.ErrorText;
    return right ? Outcome::Right : Outcome::Wrong;
  } catch (...) {
    return Outcome::Failed;
  }
  return AExpected.Succeeds && SameBytes(response, AExpected.Body) ? Outcome::Right : Outcome::Wrong;
}

// A new client for each first call.
class NewClientSite : public CallSite {
 public:
  NewClientSite(const std::u16string& AURL, TStringList& AFields, const ClientExpectation& AExpected,
                const std::string& ACookies)
      : FClient(TNewHttpcli::Create(nullptr)), FURL(AURL), FFields(AFields), FExpected(AExpected), FCookies(ACookies) {}
  Outcome Run() override { return ClientCall(*FClient, FURL, FFields, FExpected); }
  std::string Check() override { return CookiesDiffer(CookieListText(*FClient), FCookies); }

 private:
  const std::unique_ptr<TNewHttpcli> FClient;
  const std::u16string& FURL;
  TStringList& FFields;
  const ClientExpectation& FExpected;
  const std::string& FCookies;
};

class ClientTortureTest : public testing::TestWithParam<TortureRow> {};

TEST_P(ClientTortureTest, EveryFailedAllocationRaisesAndTheNextPostsAreRight) {
  const TortureRow& row = GetParam();
  ReplyPeer peer(row.Kind.Reply);
  const std::unique_ptr<TNewHttpcli> client(TNewHttpcli::Create(nullptr));
  const std::u16string url = test::PeerURL(peer.Port());
  TStringList fields = FieldsOf(row.Operation);

  ClientExpectation expected;
  expected.Succeeds = row.Kind.Succeeds;
  expected.Body = row.Kind.Body;
  if (!row.Kind.Succeeds) {
    TMemoryStream response;
    try {
      client->Post(url, &fields, &response, &UTF8Encoding());
    } catch (const EIdHTTPProtocolException& e) {
      expected.Code = e.ErrorCode();
      expected.StatusLine = e.Message();
      expected.ErrorText = e.ErrorMessage();
    }
    ASSERT_EQ(expected.Code, row.Kind.ErrorCode);
    ASSERT_EQ(expected.ErrorText, row.Kind.ErrorText);
  }
  const Call call = [&] { return ClientCall(*client, url, fields, expected); };
  ASSERT_EQ(call(), Outcome::Right);
  const std::string cookies = CookieListText(*client);
  const SweepPlan plan = PlanOfRun(kFastStride);
  ReportRow("client", row, Torture(call, plan, [&] { return CookiesDiffer(CookieListText(*client), cookies); }));
  ReportRow("client, new client", row,
            TortureFirstCalls([&] { return std::make_unique<NewClientSite>(url, fields, expected, cookies); }, plan));
}

INSTANTIATE_TEST_SUITE_P(Replies, ClientTortureTest, testing::ValuesIn(TortureRows()),
                         [](const auto& AInfo) { return RowName(AInfo.param); });

}  // namespace
}  // namespace zorapi::fault
