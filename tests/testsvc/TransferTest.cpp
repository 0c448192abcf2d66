// Uploads and downloads through the block nodes, old-format files and thumbnails.
#include <openssl/evp.h>

#include "tests/testsvc/Fixture.h"
#include "testsvc/Imaging.h"

namespace vond::test {
namespace {

// Deterministic bytes that differ at every offset modulo a large prime, so a
// misplaced chunk changes the digest.
void fillPattern(int64_t offset, char* buf, size_t len) {
  for (size_t i = 0; i < len; ++i) {
    uint64_t x = static_cast<uint64_t>(offset) + i;
    // The byte depends on the absolute offset alone, so any split into chunks gives the same
    // stream. The product is 64 bits wide: offset 1 gives 2654435761 >> 13 = 324027, whose low
    // byte is 187, and offset 2 gives 119.
    buf[i] = static_cast<char>((x * 2654435761u) >> 13);
  }
}

// Lower-case hex with the high half first, so byte 0x0f gives "0f" and the result has 32
// characters. The file hash in the openwrite message is sent in this form.
std::string md5Hex(const std::string& bytes) {
  unsigned char md[EVP_MAX_MD_SIZE];
  unsigned int len = 0;
  EVP_Digest(bytes.data(), bytes.size(), md, &len, EVP_md5(), nullptr);
  static const char* hex = "0123456789abcdef";
  std::string out;
  for (unsigned i = 0; i < len; ++i) {
    out.push_back(hex[md[i] >> 4]);
    out.push_back(hex[md[i] & 15]);
  }
  return out;
}

using TransferTest = StandInTest;

// Runs the full upload and download of a file larger than the memory allowed to the service. Both
// directions are hashed while streaming, so the test does not hold the file either.
TEST_F(TransferTest, HundredMebibytesComeBackByteIdenticalWithBoundedMemory) {
  // 104857600 bytes. The shift is done in 64 bits.
  constexpr int64_t kSize = int64_t{100} << 20;
  std::string parent = folderId("/video");
  auto open = openWrite(parent, "big.bin", kSize);
  ASSERT_NE(open, nullptr);
  ASSERT_EQ(open->error()->code(), 0);
  // Zero means that the service does not have the content yet and the bytes must be sent.
  EXPECT_EQ(open->fileExists(), 0);
  auto ticket = open->fileToken();
  ASSERT_TRUE(ticket->isInitialized());

  // The ticket's site node is asked first; its answer names the node that takes the write.
  Answer q = peer->query(ticket->siteId(), ticket);
  auto qr = QueryResponse::tryParseFromData(q.body);
  ASSERT_NE(qr, nullptr);
  ASSERT_EQ(qr->error()->code(), 0);
  ASSERT_GE(qr->fudNodeId(), 1);

  EVP_MD_CTX* sent = EVP_MD_CTX_new();
  EVP_DigestInit_ex(sent, EVP_md5(), nullptr);
  // The digest is updated as each piece is produced. This works because the pieces are asked for
  // once and in rising order; a repeated or skipped piece would change it.
  Answer w = peer->write(qr->fudNodeId(), ticket, "big.bin", kSize, [&](int64_t off, char* buf, size_t len) {
    fillPattern(off, buf, len);
    EVP_DigestUpdate(sent, buf, len);
  });
  ASSERT_TRUE(w.ok) << httplib::to_string(w.error);
  // The write's result message comes in this header as Base64, not in the body.
  std::string ret = w.header("Vond-Ret");
  ASSERT_GE(ret.size(), 51u);
  auto wr = WriteResponse::tryParseFromData(unbase64(ret));
  ASSERT_NE(wr, nullptr);
  ASSERT_EQ(wr->error()->code(), 0);
  ASSERT_TRUE(wr->fileToken()->isInitialized());
  EXPECT_NE(wr->fileToken()->signKey(), ticket->signKey()) << "the write reply's ticket differs";
  unsigned char md[EVP_MAX_MD_SIZE];
  unsigned int mdLen = 0;
  // Finalizing has to wait until the write has returned, when the last piece has been hashed.
  EVP_DigestFinal_ex(sent, md, &mdLen);
  EVP_MD_CTX_free(sent);
  static const char* hex = "0123456789abcdef";
  std::string sentHex;
  for (unsigned i = 0; i < mdLen; ++i) sentHex += {hex[md[i] >> 4], hex[md[i] & 15]};
  // The service's own hash of what it received must equal the hash of what was sent.
  EXPECT_EQ(wr->fileToken()->fileHash(), sentHex);

  // Closes with the ticket from the write reply, not the one from openwrite. The flag is true for
  // an upload and false for the read further down.
  auto closed = close(wr->fileToken(), "big.bin", true);
  ASSERT_NE(closed, nullptr);
  ASSERT_EQ(closed->error()->code(), 0);
  EXPECT_EQ(closed->file()->fsize(), kSize);
  EXPECT_EQ(closed->file()->hash(), sentHex);

  auto rd = openRead(parent, closed->file()->id(), "big.bin");
  ASSERT_NE(rd, nullptr);
  ASSERT_EQ(rd->error()->code(), 0);
  // A site of 0 would mean an old-format file that is read through block addresses instead of a
  // node.
  ASSERT_NE(rd->fileToken()->siteId(), 0);
  auto [base, path] = splitUrl(peer->readUrl(rd->fileToken()));
  auto c = peer->http(base);
  EVP_MD_CTX* got = EVP_MD_CTX_new();
  EVP_DigestInit_ex(got, EVP_md5(), nullptr);
  int64_t received = 0;
  // The receiver gets the body in pieces and returns true to keep the transfer going; returning
  // false would cancel it.
  auto res = c.Get(path.c_str(), {{"User-Agent", kUserAgent}}, [&](const char* data, size_t len) {
    EVP_DigestUpdate(got, data, len);
    received += static_cast<int64_t>(len);
    return true;
  });
  ASSERT_TRUE(res) << httplib::to_string(res.error());
  EXPECT_EQ(res->status, 200);
  auto readRet = ReadResponse::tryParseFromData(unbase64(res->get_header_value("Vond-Ret")));
  ASSERT_NE(readRet, nullptr);
  EXPECT_EQ(readRet->error()->code(), 0);
  // Reuses md and mdLen, which is possible because the sent digest has already been turned into
  // text.
  EVP_DigestFinal_ex(got, md, &mdLen);
  EVP_MD_CTX_free(got);
  std::string gotHex;
  for (unsigned i = 0; i < mdLen; ++i) gotHex += {hex[md[i] >> 4], hex[md[i] & 15]};
  // The length is compared apart from the hash, so that a cut-off transfer can be told from
  // changed bytes.
  EXPECT_EQ(received, kSize);
  EXPECT_EQ(gotHex, sentHex);

  auto closedRead = close(rd->fileToken(), "big.bin", false);
  ASSERT_NE(closedRead, nullptr);
  EXPECT_EQ(closedRead->error()->code(), 0);

  auto peak = svc->peakMemoryKiB();
  // The figure is optional, so it must be present before it is dereferenced.
  ASSERT_TRUE(peak.has_value());
  // Recorded ahead of the limit check, so the number is in the test report whether or not the
  // limit holds.
  RecordProperty("peakKiB", static_cast<int>(*peak));
#if defined(__SANITIZE_ADDRESS__)
  // The sanitizer's shadow memory and quarantine come on top of the service's own.
  EXPECT_LT(*peak, 400 * 1024) << "peak resident KiB";
#else
  // 64 * 1024 KiB is 64 MiB, less than the 100 MiB file, so a service that kept a whole body in
  // memory would fail here.
  EXPECT_LT(*peak, 64 * 1024) << "peak resident KiB";
#endif
}

// Checks which node and which ticket each step accepts. The refused attempts are mixed in with the
// good ones to show that a refusal does not use up the ticket.
TEST_F(TransferTest, TicketsNameTheirNodes) {
  std::string parent = folderId("/document");
  const std::string body = "ticket check";
  auto open = openWrite(parent, "t.txt", static_cast<int64_t>(body.size()));
  ASSERT_EQ(open->error()->code(), 0);
  auto ticket = open->fileToken();

  // Only the ticket's own node answers the query.
  int wrongNode = ticket->siteId() % svc->nodes() + 1;
  auto wrongQuery = QueryResponse::tryParseFromData(peer->query(wrongNode, ticket).body);
  ASSERT_NE(wrongQuery, nullptr);
  EXPECT_EQ(wrongQuery->error()->code(), 3102);

  auto qr = QueryResponse::tryParseFromData(peer->query(ticket->siteId(), ticket).body);
  ASSERT_EQ(qr->error()->code(), 0);
  // Both steps of one upload therefore cannot be sent to a single fixed node.
  EXPECT_NE(qr->fudNodeId(), ticket->siteId()) << "the write goes to another node than the query";

  // The write belongs to the answered node, not the query's.
  auto misplaced = peer->writeBytes(ticket->siteId(), ticket, "t.txt", body);
  auto misplacedRet = WriteResponse::tryParseFromData(unbase64(misplaced.header("Vond-Ret")));
  ASSERT_NE(misplacedRet, nullptr);
  EXPECT_EQ(misplacedRet->error()->code(), 3102);

  // Closing with the open ticket before or after the write is refused.
  EXPECT_EQ(close(ticket, "t.txt", true)->error()->code(), 3103);
  // The same ticket that was just refused at the wrong node and at close is still good for the
  // write at the right one.
  auto w = peer->writeBytes(qr->fudNodeId(), ticket, "t.txt", body);
  auto wr = WriteResponse::tryParseFromData(unbase64(w.header("Vond-Ret")));
  ASSERT_EQ(wr->error()->code(), 0);
  EXPECT_EQ(close(ticket, "t.txt", true)->error()->code(), 3103);
  // The ticket from the write reply is the one that close accepts.
  auto ok = close(wr->fileToken(), "t.txt", true);
  ASSERT_EQ(ok->error()->code(), 0);

  // A second upload of the same name and size is already there.
  auto again = openWrite(parent, "t.txt", static_cast<int64_t>(body.size()));
  EXPECT_EQ(again->error()->code(), 2002);

  // Reads go to downloadId when the ticket has one, else to siteId.
  TestService::FileOptions nodes;
  // Two different nodes are set on purpose; with equal ones the choice made in readUrl could not
  // be seen.
  nodes.site = 1;
  nodes.download = 2;
  std::string withDownload = svc->createFile(kUser, parent, "d.txt", "download node", nodes);
  auto rd = openRead(parent, withDownload, "d.txt");
  ASSERT_TRUE(rd->fileToken()->hasDownloadId());
  EXPECT_EQ(rd->fileToken()->siteId(), 1);
  EXPECT_EQ(rd->fileToken()->downloadId(), 2);
  Answer right = peer->get(peer->readUrl(rd->fileToken()));
  EXPECT_EQ(right.status, 200);
  EXPECT_EQ(right.body, "download node");
  std::string atSite = peer->readUrl(rd->fileToken());
  // Seven characters are swapped, the length of "/node2/", so the ticket stays the same and just
  // the node in the path changes. The site node must not serve the file.
  atSite.replace(atSite.find("/node2/"), 7, "/node1/");
  EXPECT_EQ(peer->get(atSite).status, 404);
}

// Covers read addresses that carry the ticket without percent escapes, unlike those from readUrl.
TEST_F(TransferTest, DirectOpenFormTakesRawBase64) {
  std::string parent = folderId("/document");
  // Try names until the ticket's Base64 holds a "+", which must survive unescaped.
  for (int i = 0; i < 200; ++i) {
    std::string name = "open " + std::to_string(i) + ".txt";
    std::string id = svc->createFile(kUser, parent, name, "opened");
    auto rd = openRead(parent, id, name);
    auto req = ReadRequest::builder().setFileToken(rd->fileToken()).build();
    std::string c = base64(req->data());
    // A "+" is read as a blank by ordinary form decoding, so a ticket without one would prove
    // nothing and the next name is tried.
    if (c.find('+') == std::string::npos) continue;
    // The ticket goes in as it is, while the file name has to be escaped because it contains
    // blanks.
    std::string url = svc->nodeUrl(rd->fileToken()->siteId()) + "/read?c=" + c + "&filename=" + urlEncode(name) +
                      "&action_type=open";
    Answer a = peer->get(url);
    EXPECT_EQ(a.status, 200);
    EXPECT_EQ(a.body, "opened");
    return;
  }
  FAIL() << "no ticket with a '+' in its Base64 text";
}

// Old-format files have no node to read from. The open reply lists block addresses, and the client
// fetches them in turn and joins them.
TEST_F(TransferTest, OldFormatFilesAnswerSiteZeroAndBlockAddresses) {
  std::string parent = folderId("/file");
  std::string content;
  for (int i = 0; i < 3000; ++i) content += static_cast<char>('a' + i % 26);
  // One block checks the plain case, two check that the list has the right order.
  for (int blocks : {1, 2}) {
    SCOPED_TRACE(blocks);
    std::string name = "old" + std::to_string(blocks) + ".txt";
    TestService::FileOptions old;
    old.oldBlocks = blocks;
    std::string id = svc->createFile(kUser, parent, name, content, old);
    auto rd = openRead(parent, id, name);
    ASSERT_NE(rd, nullptr);
    ASSERT_EQ(rd->error()->code(), 0);
    EXPECT_EQ(rd->fileToken()->siteId(), 0);
    ASSERT_NE(rd->blockUrlsList(), nullptr);
    ASSERT_EQ(rd->blockUrlsList()->size(), static_cast<size_t>(blocks));
    std::string joined;
    for (const auto& url : *rd->blockUrlsList()) {
      EXPECT_EQ(url.rfind("http://127.0.0.1:", 0), 0u);
      Answer a = peer->get(url);
      EXPECT_EQ(a.status, 200);
      // Joined in list order, so swapped or overlapping blocks would not give back the content.
      joined += a.body;
    }
    EXPECT_EQ(joined, content);
  }
}

// Asks for three tickets in one call and checks the scaled kinds, the unscaled original and a kind
// that is not known.
TEST_F(TransferTest, ThumbnailsAreScaledJpegs) {
  std::string parent = folderId("/picture");
  std::string picture = vond::testsvc::sampleJpeg(1200, 800, 4);
  std::string picId = svc->createFile(kUser, parent, "p.jpg", picture);
  std::string textId = svc->createFile(kUser, parent, "t.txt", "not a picture");

  auto thumbs = peer->call<OpenThumbsResponse>(
      "/openthumbs",
      OpenThumbsRequest::builder().setSessionId(session).addAllFileIds({textId, picId, "999999"}).setPartition(0).build());
  ASSERT_NE(thumbs, nullptr);
  ASSERT_EQ(thumbs->error()->code(), 0);
  ASSERT_NE(thumbs->openThumbResponsesList(), nullptr);
  ASSERT_EQ(thumbs->openThumbResponsesList()->size(), 3u);
  auto textTicket = thumbs->openThumbResponsesAtIndex(0)->fileToken();
  auto picTicket = thumbs->openThumbResponsesAtIndex(1)->fileToken();
  EXPECT_TRUE(picTicket->isInitialized());
  // The unknown id fails in its own entry, while the reply as a whole has code 0 and the other
  // tickets are usable.
  EXPECT_NE(thumbs->openThumbResponsesAtIndex(2)->error()->code(), 0);

  struct Case {
    int kind;
    int maxSide;
  } cases[] = {{1, 144}, {51, 960}, {61, 144}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.kind);
    Answer a = peer->get(peer->readUrl(picTicket, c.kind));
    ASSERT_EQ(a.status, 200);
    auto size = vond::testsvc::jpegSize(a.body);
    ASSERT_TRUE(size.has_value());
    EXPECT_EQ(std::max(size->first, size->second), c.maxSide);
    // The source is 1200 by 800, so 3 to 2. For a longer side of 144 the other must be 96: 144 * 2
    // = 288 = 96 * 3.
    EXPECT_EQ(size->first * 2, size->second * 3) << "proportions kept";
    // A file that is not a picture still gets a readable JPEG with status 200, so a client need
    // not treat it apart.
    Answer placeholder = peer->get(peer->readUrl(textTicket, c.kind));
    ASSERT_EQ(placeholder.status, 200);
    EXPECT_TRUE(vond::testsvc::jpegSize(placeholder.body).has_value());
  }
  // Kind 0 gives the stored bytes unchanged, not a JPEG encoded anew at full size.
  Answer full = peer->get(peer->readUrl(picTicket, 0));
  EXPECT_EQ(full.body, picture);
  Answer unknownKind = peer->get(peer->readUrl(picTicket, 7));
  EXPECT_EQ(unknownKind.status, 400);
}

// Openwrite with a known hash completes the upload by itself: no query, write or close follows,
// and the new name is there at once.
TEST_F(TransferTest, UploadOfABodyAlreadyHeldNeedsNoTransfer) {
  std::string parent = folderId("/music");
  const std::string body = "same bytes";
  // Puts the bytes into the service under another name, so the match has to come from the content.
  std::string first = svc->createFile(kUser, parent, "one.mp3", body);
  auto open = peer->call<OpenWriteResponse>("/openwrite", OpenWriteRequest::builder()
                                                              .setSessionId(session)
                                                              .setParentId(parent)
                                                              .setFileName("two.mp3")
                                                              .setFileSize(static_cast<int64_t>(body.size()))
                                                              .setFileHash(md5Hex(body))
                                                              .setOption(1)
                                                              .setPartition(0)
                                                              .build());
  ASSERT_EQ(open->error()->code(), 0);
  EXPECT_NE(open->fileExists(), 0);
  EXPECT_FALSE(svc->findId(kUser, "/music/two.mp3").empty());
}


// Two uploads of the same name run side by side, and the clash shows up at close because neither
// file existed when they were opened.
TEST_F(TransferTest, CloseFindsTheSameFileArrivedMeanwhile) {
  std::string parent = folderId("/document");
  const std::string body = "twin";
  auto first = openWrite(parent, "twin.txt", 4);
  // Must come before the first close. A later open would be answered with 2002, and the case
  // tested here would not arise.
  auto second = openWrite(parent, "twin.txt", 4);
  ASSERT_EQ(first->error()->code(), 0);
  ASSERT_EQ(second->error()->code(), 0);
  // Does the query and the write for one open reply and returns the ticket from the write reply,
  // which is what close needs.
  auto written = [&](const std::shared_ptr<const OpenWriteResponse>& open) {
    auto qr = QueryResponse::tryParseFromData(peer->query(open->fileToken()->siteId(), open->fileToken()).body);
    auto w = peer->writeBytes(qr->fudNodeId(), open->fileToken(), "twin.txt", body);
    return WriteResponse::tryParseFromData(unbase64(w.header("Vond-Ret")))->fileToken();
  };
  // Both bodies are stored before either ticket is closed; the first close decides who gets the
  // name.
  auto t1 = written(first), t2 = written(second);
  auto c1 = close(t1, "twin.txt", true);
  ASSERT_EQ(c1->error()->code(), 0);
  auto c2 = close(t2, "twin.txt", true);
  ASSERT_NE(c2, nullptr);
  // The code is the same as for a duplicate found at open, so a client can handle both in one
  // place.
  EXPECT_EQ(c2->error()->code(), 2002);
  EXPECT_EQ(c2->file()->id(), c1->file()->id()) << "the record of the file already there";
  EXPECT_EQ(close(t1, "twin.txt", true)->error()->code(), 3101) << "a ticket closes once";
}

// Reads with a POST that carries the request in a header and has an empty body, as query does. The
// Base64 is not URL-escaped there.
TEST_F(TransferTest, ReadByHeaderVariant) {
  std::string parent = folderId("/document");
  std::string id = svc->createFile(kUser, parent, "h.txt", "by header");
  auto rd = openRead(parent, id, "h.txt");
  auto [base, prefix] = splitUrl(svc->nodeUrl(rd->fileToken()->siteId()));
  auto c = peer->http(base);
  auto r = c.Post((prefix + "/read").c_str(),
                  httplib::Headers{{"c", base64(ReadRequest::builder().setFileToken(rd->fileToken()).build()->data())}}, "",
                  "application/x-www-form-urlencoded");
  ASSERT_TRUE(r);
  EXPECT_EQ(r->status, 200);
  EXPECT_EQ(r->body, "by header");
}

}  // namespace
}  // namespace vond::test
