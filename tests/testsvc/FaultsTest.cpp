// Injected faults, the request log and bad requests.
#include <random>

#include "tests/testsvc/Fixture.h"

namespace vond::test {
namespace {

using Fault = TestService::Fault;

// One row of the table below: the fault to inject, the path it applies to and the value handed to
// injectFault.
struct FaultCase {
  // Serves twice: as part of the generated test name and as the text expected in the request log's
  // fault field.
  const char* name;
  const char* path;  // "/list" (file server), "/write" or "/read" (node)
  Fault kind;
  // The expected status or result code for Status and Code; the other rows of the table pass 0.
  int64_t value;
};

// Each table row gets its own fixture and so its own service, which keeps a fault or a log entry
// of one case out of the next.
class FaultTest : public StandInTest, public ::testing::WithParamInterface<FaultCase> {
 protected:
  // The request of the case's path; the answer as seen by a plain client.
  Answer exercise(const std::string& path) {
    // Only the last request of each branch goes to the case's path. The open, query or create
    // calls before it must succeed even while the fault is pending, and the log check at the end
    // of the test confirms that they do not use it up.
    std::string parent = folderId("/document");
    // A fresh number per call: the first write is "w1" and the next "w2", so the repeat after the
    // fault does not meet a name already in the folder.
    std::string n = std::to_string(++calls_);
    if (path == "/list")
      return peer->filePost("/list",
                            ListRequest::builder().setSessionId(session).setFolderId(parent).setCached(0).setPartition(0).build()->data());
    if (path == "/write") {
      // The declared size 4 has to match the four bytes of "abcd" sent below; a different length
      // is refused with its own code.
      auto open = openWrite(parent, "w" + n, 4);
      auto qr = QueryResponse::tryParseFromData(peer->query(open->fileToken()->siteId(), open->fileToken()).body);
      return peer->writeBytes(qr->fudNodeId(), open->fileToken(), "w" + n, "abcd");
    }
    std::string id = svc->createFile(kUser, parent, "r" + n, "read me, all of me");
    auto rd = openRead(parent, id, "r" + n);
    return peer->get(peer->readUrl(rd->fileToken()));
  }
  int calls_ = 0;
};

// googletest finds this overload by argument type and prints a failing parameter as, say, "status
// on /list" instead of raw bytes.
void PrintTo(const FaultCase& c, std::ostream* os) { *os << c.name << " on " << c.path; }

// Injects the fault for one request, checks how a client sees it, then repeats the request to see
// a normal answer and counts the faulted entries in the log.
TEST_P(FaultTest, IsObservedAsInjectedOnceThenGone) {
  const FaultCase& c = GetParam();
  // DropLast needs something to leave out, so the folder gets its one file before the fault is
  // set.
  if (c.kind == Fault::DropLast) svc->createFile(kUser, folderId("/document"), "kept.txt", "k");
  ASSERT_TRUE(svc->injectFault(c.path, c.kind, c.value, 1));
  std::string path = c.path;
  // A list reply carries its result code in the body; write and read carry it in the Vond-Ret
  // header, since a read's body is the file's content.
  bool onRet = path != "/list";
  Answer a = exercise(path);
  auto decodesBody = [&](const Answer& x) { return ListResponse::tryParseFromData(x.body) != nullptr; };
  // Gives the header's result code, or -1 when it does not decode, which is what the RetGarbage
  // case expects. Read replies are decoded as WriteResponse too, as only the error record is
  // looked at.
  auto retOf = [&](const Answer& x) -> int {
    std::string h = x.header("Vond-Ret");
    auto w = WriteResponse::tryParseFromData(unbase64(h));
    return w ? w->error()->code() : -1;
  };
  switch (c.kind) {
    case Fault::Status:
      EXPECT_EQ(a.status, c.value);
      break;
    case Fault::Empty:
      EXPECT_EQ(a.status, 200);
      EXPECT_TRUE(a.body.empty());
      break;
    case Fault::Garbage:
      EXPECT_FALSE(a.body.empty());
      EXPECT_FALSE(decodesBody(a));
      // A file's content has no format to fail at, so a garbled read can only be told by comparing
      // it with the text that exercise() stored.
      if (path == "/read") {
        EXPECT_NE(a.body, "read me, all of me");
      }
      break;
    case Fault::Code:
      if (onRet) {
        EXPECT_EQ(retOf(a), c.value);
      } else {
        EXPECT_EQ(ListResponse::tryParseFromData(a.body)->error()->code(), c.value);
      }
      break;
    case Fault::RetMissing:
      EXPECT_FALSE(a.hasHeader("Vond-Ret"));
      break;
    case Fault::RetShort:
      // One character under the 51 that RetGarbage and the upload test require at least.
      EXPECT_EQ(a.header("Vond-Ret").size(), 50u);
      break;
    case Fault::RetGarbage:
      EXPECT_GE(a.header("Vond-Ret").size(), 51u);
      EXPECT_EQ(retOf(a), -1);
      break;
    case Fault::Close:
      // Fails only if the answer looks complete. A list may arrive in part as long as it does not
      // decode; for a read, any body on a request reported as ok counts as whole.
      EXPECT_FALSE(a.ok && a.body.size() > 0 && (path != "/list" || decodesBody(a)))
          << "the body must not arrive whole";
      break;
    case Fault::Stall:  // FaultCountTest.StallOutlastsAShortClientTimeout
    case Fault::Body:   // WebTest.RegistrationAnswersTheShortTextFormAndMakesTheAccount
      break;
    case Fault::Short:
    case Fault::Long: {
      // Must equal the text in exercise(). Of its 18 characters Short delivers the first 17, and
      // Long delivers all 18 and a "+", while status and result code both report success: the
      // length alone gives the fault away.
      const std::string whole = "read me, all of me";
      EXPECT_EQ(a.status, 200);
      EXPECT_EQ(retOf(a), 0);
      EXPECT_EQ(a.body, c.kind == Fault::Short ? whole.substr(0, whole.size() - 1) : whole + "+");
      break;
    }
    case Fault::DropLast: {
      // The folder's one file is left out once.
      auto cut = ListResponse::tryParseFromData(a.body);
      ASSERT_NE(cut, nullptr);
      // An empty listing may have no list at all, so null counts as zero entries.
      EXPECT_EQ(cut->fileListList() ? cut->fileListList()->size() : 0u, 0u);
      // This second request already shows the file again, so for DropLast the check after the
      // switch is the third request.
      auto whole = ListResponse::tryParseFromData(exercise(path).body);
      ASSERT_NE(whole, nullptr);
      ASSERT_NE(whole->fileListList(), nullptr);
      EXPECT_EQ(whole->fileListList()->size(), 1u);
      break;
    }
  }
  // The next request is answered normally.
  Answer next = exercise(path);
  ASSERT_TRUE(next.ok);
  EXPECT_EQ(next.status, 200);
  if (onRet) {
    EXPECT_EQ(retOf(next), 0);
  } else {
    EXPECT_EQ(ListResponse::tryParseFromData(next.body)->error()->code(), 0);
  }

  auto log = svc->requestLog();
  int faulted = 0;
  for (const auto& e : log)
    if (!e.fault.empty()) {
      ++faulted;
      // Compares the part before a colon: an entry such as "status:503" counts as "status".
      // Without a colon find() gives npos and both strings are compared whole.
      EXPECT_EQ(e.fault.substr(0, e.fault.find(':')), std::string(c.name).substr(0, e.fault.find(':')));
    }
  // Exactly one: the preparing requests and the repeats must be logged without a fault.
  EXPECT_EQ(faulted, 1);
}

// Covers selected pairs of kind and path rather than every combination. A new row needs a kind
// that the switch checks and a path that exercise() knows, since any path other than "/list" and
// "/write" is treated as a read.
INSTANTIATE_TEST_SUITE_P(
    Kinds, FaultTest,
    ::testing::Values(FaultCase{"status", "/list", Fault::Status, 503}, FaultCase{"empty", "/list", Fault::Empty, 0},
                      FaultCase{"garbage", "/list", Fault::Garbage, 0}, FaultCase{"code", "/list", Fault::Code, 4321},
                      FaultCase{"close", "/list", Fault::Close, 0}, FaultCase{"garbage", "/read", Fault::Garbage, 0},
                      FaultCase{"close", "/read", Fault::Close, 0}, FaultCase{"status", "/read", Fault::Status, 500},
                      FaultCase{"code", "/write", Fault::Code, 77}, FaultCase{"ret-missing", "/write", Fault::RetMissing, 0},
                      FaultCase{"ret-short", "/write", Fault::RetShort, 0},
                      FaultCase{"ret-garbage", "/write", Fault::RetGarbage, 0},
                      FaultCase{"ret-missing", "/read", Fault::RetMissing, 0},
                      FaultCase{"drop-last", "/list", Fault::DropLast, 0},
                      FaultCase{"short", "/read", Fault::Short, 0}, FaultCase{"long", "/read", Fault::Long, 0}),
    [](const auto& info) {
      // Test names may hold only letters, digits and underscores. The + 1 skips the path's slash
      // and the loop replaces hyphens, so "ret-missing" on "/write" becomes "ret_missing_write".
      std::string n = std::string(info.param.name) + "_" + (info.param.path + 1);
      for (char& ch : n)
        if (ch == '-') ch = '_';
      return n;
    });

using FaultCountTest = StandInTest;

// With a count of 2, the list request in between is answered normally and takes nothing from the
// count: both getspace calls after it get 502, and the third gets 200.
TEST_F(FaultCountTest, AppliesToTheNextNRequestsOfItsPathOnly) {
  ASSERT_TRUE(svc->injectFault("/getspace", Fault::Status, 502, 2));
  auto body = GetSpaceRequest::builder().setSessionId(session).build()->data();
  EXPECT_EQ(peer->filePost("/list", ListRequest::builder().setSessionId(session).setFolderId("/").setCached(0).setPartition(0).build()->data()).status, 200);
  EXPECT_EQ(peer->filePost("/getspace", body).status, 502);
  EXPECT_EQ(peer->filePost("/getspace", body).status, 502);
  EXPECT_EQ(peer->filePost("/getspace", body).status, 200);
}

TEST_F(FaultCountTest, StallOutlastsAShortClientTimeout) {
  ASSERT_TRUE(svc->injectFault("/getspace", Fault::Stall, 3000, 1));
  auto body = GetSpaceRequest::builder().setSessionId(session).build()->data();
  auto [base, prefix] = splitUrl(svc->fileUrl());
  // A client of its own, so that the short timeout does not affect the peer used for the last
  // request.
  httplib::Client impatient(base);
  // Seconds, then microseconds: 0.3 s.
  impatient.set_read_timeout(0, 300000);
  auto r = impatient.Post((prefix + "/getspace").c_str(), body, "application/x-www-form-urlencoded");
  // The result converts to false when no response was received, which is how a read timeout shows.
  EXPECT_FALSE(r) << "answered before the stall ended";
  // The abandoned request has used up the single fault, and the service must still answer the next
  // one.
  EXPECT_EQ(peer->filePost("/getspace", body).status, 200);
}

// Login is a server apart from the file server, yet takes faults through the same call; the second
// login shows that the count of 1 holds there as well.
TEST_F(FaultCountTest, LoginFaultsReachTheHttpsServer) {
  ASSERT_TRUE(svc->injectFault("/login", Fault::Code, 65535, 1));
  auto r = peer->login(kUser, kPassword);
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->error()->code(), 65535);
  EXPECT_EQ(peer->login(kUser, kPassword)->error()->code(), 0);
}

using RequestLogTest = StandInTest;

TEST_F(RequestLogTest, RecordsDecodedRequestsWithHeaders) {
  // Entries are read by index below, so whatever SetUp's sign-in logged has to go first.
  ASSERT_TRUE(svc->clearLog());
  peer->login(kUser, kPassword);
  peer->filePost("/getspace", GetSpaceRequest::builder().setSessionId(session).build()->data());
  peer->filePost("/list", "\x0a\x7f");
  auto log = svc->requestLog();
  // Also fatal because the indexing below would run past the end of a shorter log.
  ASSERT_EQ(log.size(), 3u);

  EXPECT_EQ(log[0].server, "login");
  EXPECT_EQ(log[0].path, "/login");
  EXPECT_EQ(log[0].type, "LoginRequest");
  EXPECT_NE(log[0].fields.find("email: \"13800000001\""), std::string::npos) << log[0].fields;
  EXPECT_NE(log[0].fields.find("cid: \"55885\""), std::string::npos);
  EXPECT_NE(log[0].fields.find("password: \"***\""), std::string::npos) << "no password in the log";
  // The mask alone would not prove that the digest, which is what the client really sends, is
  // absent from the rest of the text.
  EXPECT_EQ(log[0].fields.find(passwordDigest(kPassword)), std::string::npos);
  // Looked up in lower case here and in mixed case for the next entry; both spellings must find
  // the header.
  EXPECT_EQ(log[0].header("user-agent"), kUserAgent);
  EXPECT_EQ(log[0].code, 0);

  // The log keeps the full path with the service's prefix, although the request was made with
  // "/getspace" alone.
  EXPECT_EQ(log[1].path, "/3/getspace");
  EXPECT_EQ(log[1].type, "GetSpaceRequest");
  EXPECT_NE(log[1].fields.find(session), std::string::npos);
  EXPECT_EQ(log[1].header("Content-Type"), "application/x-www-form-urlencoded");
  EXPECT_EQ(log[1].status, 200);

  // A body that does not decode is still logged: the type the path expects, marked with "!", along
  // with the status and code sent back.
  EXPECT_EQ(log[2].type, "!ListRequest");
  EXPECT_EQ(log[2].status, 400);
  EXPECT_EQ(log[2].code, 1002);
  EXPECT_LT(log[0].seq, log[1].seq);
}

using BadRequestTest = StandInTest;

// Fixed bad bodies must give exactly 400 with code 1002 on each operation. Random ones need only
// be answered, because noise may happen to decode.
TEST_F(BadRequestTest, UndecodableBodiesGetAClearErrorReply) {
  const char* ops[] = {"/getspace", "/delete", "/rename", "/mkdir", "/move", "/copy", "/info", "/list",
                       "/addlink", "/savelinkfile", "/cancellink", "/passwdlink", "/openthumbs",
                       "/openread", "/openwrite", "/closefile"};
  // A fixed seed gives the same noise on each run, so a failure can be repeated.
  std::mt19937 rng(7);
  for (const char* op : ops) {
    SCOPED_TRACE(op);
    for (const std::string& body : {std::string(), std::string("\x0a\x7f\x01", 3), std::string("\xff\xff\xff", 3),
                                    std::string("\x08\x01", 2) /* decodes, required fields missing */}) {
      Answer a = peer->filePost(op, body);
      ASSERT_TRUE(a.ok);
      EXPECT_EQ(a.status, 400);
      // GetSpaceResponse stands for the reply of whichever operation is tried, as only the error
      // record is read.
      auto r = GetSpaceResponse::tryParseFromData(a.body);
      ASSERT_NE(r, nullptr);
      EXPECT_EQ(r->error()->code(), 1002);
    }
    for (int i = 0; i < 20; ++i) {
      // Lengths run from 0 to 299, so an empty body can occur here too.
      std::string noise(rng() % 300, '\0');
      for (char& ch : noise) ch = static_cast<char>(rng());
      EXPECT_TRUE(peer->filePost(op, noise).ok);
    }
  }
  EXPECT_EQ(peer->loginPost("/login", "\xff\xff").status, 400);
  EXPECT_EQ(peer->filePost("/nosuchop", "").status, 404);
  // Still serving.
  EXPECT_NE(peer->call<GetSpaceResponse>("/getspace", GetSpaceRequest::builder().setSessionId(session).build()), nullptr);
}

// The record is missing, is not base64, or is base64 of bytes that do not decode. Each of the
// three node operations must answer 400, with its error where that operation normally puts its
// result.
TEST_F(BadRequestTest, NodeRequestsWithoutUsableRecords) {
  auto [base, prefix] = splitUrl(svc->nodeUrl(1));
  auto c = peer->http(base);
  for (const std::string& header : {std::string(), std::string("not base64!"), base64("\xff\xff\xff")}) {
    SCOPED_TRACE(header);
    httplib::Headers h;
    // An empty string stands for a request with no "c" header at all.
    if (!header.empty()) h.emplace("c", header);
    auto q = c.Post((prefix + "/query").c_str(), h, "", "application/x-www-form-urlencoded");
    ASSERT_TRUE(q);
    EXPECT_EQ(q->status, 400);
    EXPECT_EQ(QueryResponse::tryParseFromData(q->body)->error()->code(), 1002);

    httplib::MultipartFormDataItems items = {{"file", "data", "f.txt", "application/octet-stream"}};
    auto w = c.Post((prefix + "/write").c_str(), h, items);
    ASSERT_TRUE(w);
    EXPECT_EQ(w->status, 400);
    auto wr = WriteResponse::tryParseFromData(unbase64(w->get_header_value("Vond-Ret")));
    ASSERT_NE(wr, nullptr);
    EXPECT_EQ(wr->error()->code(), 1002);

    // A read takes its record from the URL, where the "+", "/" and "=" of base64 have to be
    // escaped.
    auto r = c.Get((prefix + "/read?c=" + urlEncode(header)).c_str());
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, 400);
  }
  // A write without a "file" part, and one that is not multipart at all.
  std::string parent = folderId("/document");
  // From here on the ticket, node and record are valid, so a refusal can only come from the body.
  auto open = openWrite(parent, "nf.txt", 4);
  auto qr = QueryResponse::tryParseFromData(peer->query(open->fileToken()->siteId(), open->fileToken()).body);
  // Both malformed writes and the two after them use this one ticket, so the final success also
  // shows that no refusal spent it.
  std::string cval = base64(WriteRequest::builder().setFileToken(open->fileToken()).build()->data());
  auto [nbase, nprefix] = splitUrl(svc->nodeUrl(qr->fudNodeId()));
  auto nc = peer->http(nbase);
  httplib::MultipartFormDataItems other = {{"notfile", "abcd", "f.txt", "application/octet-stream"}};
  auto noFile = nc.Post((nprefix + "/write").c_str(), httplib::Headers{{"c", cval}}, other);
  ASSERT_TRUE(noFile);
  // A multipart body without the expected part has its own result code in the header, unlike the
  // non-multipart body below, which is checked by its 400 status.
  EXPECT_EQ(WriteResponse::tryParseFromData(unbase64(noFile->get_header_value("Vond-Ret")))->error()->code(), 3106);
  auto plain = nc.Post((nprefix + "/write").c_str(), httplib::Headers{{"c", cval}}, "abcd", "application/octet-stream");
  ASSERT_TRUE(plain);
  EXPECT_EQ(plain->status, 400);
  // The wrong size is refused and the ticket still takes the right body.
  auto shortBody = peer->writeBytes(qr->fudNodeId(), open->fileToken(), "nf.txt", "abc");
  // Three bytes against the declared four.
  EXPECT_EQ(WriteResponse::tryParseFromData(unbase64(shortBody.header("Vond-Ret")))->error()->code(), 3104);
  auto right = peer->writeBytes(qr->fudNodeId(), open->fileToken(), "nf.txt", "abcd");
  EXPECT_EQ(WriteResponse::tryParseFromData(unbase64(right.header("Vond-Ret")))->error()->code(), 0);
  // A node number that does not exist is refused by its path, before the meaningless record
  // matters.
  EXPECT_EQ(peer->get(svc->nodeUrl(99) + "/read?c=x").status, 404);
}

// Tries names that would climb out of a folder or break a path, first through client requests and
// then through control calls, and compares the files around the data folder before and after.
TEST_F(BadRequestTest, HostileNamesNeverLeaveTheDataFolder) {
  std::string docs = folderId("/document");
  // Collects each path below the service's folder that does not start with the data folder's path.
  // Files stored inside the data folder are meant to change and are left out.
  auto entriesBeside = [&] {
    std::set<std::string> names;
    for (const auto& e : std::filesystem::recursive_directory_iterator(svc->folder()))
      if (e.path().string().rfind(svc->dataDir().string(), 0) != 0) names.insert(e.path().string());
    return names;
  };
  auto before = entriesBeside();
  // The explicit length 8 keeps the NUL and the text behind it; built from the plain literal the
  // string would end at "nul". The 256 characters are one more than the usual 255 byte limit for a
  // file name.
  const std::string hostile[] = {"../x", "..", ".", "", "a/b", "/etc/passwd", std::string("nul\0byte", 8),
                                 "back\\slash", std::string(256, 'n'), "line\nbreak"};
  for (const auto& name : hostile) {
    SCOPED_TRACE(name);
    auto mk = peer->call<MkDirResponse>("/mkdir", MkDirRequest::builder()
                                                      .setSessionId(session)
                                                      .setParentId(docs)
                                                      .setFolderName(name)
                                                      .setPartition(0)
                                                      .build());
    ASSERT_NE(mk, nullptr);
    EXPECT_EQ(mk->error()->code(), 2003);
    auto open = openWrite(docs, name, 3);
    ASSERT_NE(open, nullptr);
    EXPECT_EQ(open->error()->code(), 2003);
  }
  // The rename and its source file are valid apart from the new name, so code 2003 can only be
  // about that name.
  std::string id = svc->createFile(kUser, docs, "fine.txt", "ok");
  auto rn = peer->call<RenameResponse>(
      "/rename", RenameRequest::builder().setSessionId(session).setFileId(id).setNewName("../../escape").setPartition(0).build());
  EXPECT_EQ(rn->error()->code(), 2003);
  for (const std::string& fileId : {std::string("../1"), std::string("1 OR 1=1"), std::string("-1"), std::string("")}) {
    auto info = peer->call<InfoResponse>("/info", InfoRequest::builder().setSessionId(session).setFileId(fileId).setPartition(0).build());
    ASSERT_NE(info, nullptr);
    // These ids may be refused for different reasons, so any code but 0 will do.
    EXPECT_NE(info->error()->code(), 0) << fileId;
  }
  // Control calls refuse such names too, unless told to keep them as they
  // stand (a service that does not check names): then they are listed so.
  EXPECT_EQ(svc->createFolder(kUser, docs, ".."), "");
  // Turns the name check off for this file only; createFolder takes the same choice as its last
  // argument.
  TestService::FileOptions unchecked;
  unchecked.uncheckedName = true;
  EXPECT_NE(svc->createFolder(kUser, docs, "..", true), "");
  EXPECT_NE(svc->createFile(kUser, docs, "../../evil", "x", unchecked), "");
  // A name with a NUL is refused even unchecked, and so must be missing from the listing.
  EXPECT_EQ(svc->createFile(kUser, docs, std::string("nul\0byte", 8), "x", unchecked), "");
  auto listing = list(docs);
  ASSERT_NE(listing, nullptr);
  std::set<std::string> listed;
  for (size_t i = 0; i < listing->fileListList()->size(); ++i) listed.insert(listing->fileListAtIndex(i)->name());
  // A set, because the order of the listing does not matter. It also proves that the refused names
  // left no entry behind.
  EXPECT_EQ(listed, (std::set<std::string>{"fine.txt", "..", "../../evil"}));
  // Holds even though ".." and "../../evil" were accepted just above: a name kept in the listing
  // must not act as a path on disk.
  EXPECT_EQ(entriesBeside(), before);
  EXPECT_FALSE(std::filesystem::exists(svc->folder() / "x"));
  // Where "../../escape" would land if taken from the data folder. That place may lie above the
  // folder the snapshot walks, so it is checked separately.
  EXPECT_FALSE(std::filesystem::exists(svc->dataDir().parent_path().parent_path() / "escape"));
}

}  // namespace
}  // namespace vond::test
