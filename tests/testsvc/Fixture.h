/*
 * Gives each test a freshly started service with one account, a client for it and a signed-in
 * session, and stops the service afterwards while checking that it exited cleanly. The helpers
 * send single requests with that session and return the decoded reply, leaving the result code to
 * the caller. An upload takes them in a fixed order: open-for-write yields a ticket, a query with
 * it names the node, the write there returns a new token, and closing with that token completes
 * the file.
 */
#pragma once
// A stand-in with one account for each test.
#include <gtest/gtest.h>

#include <memory>

#include "tests/testsvc/Peer.h"

namespace vond::test {

class StandInTest : public ::testing::Test {
 protected:
  static constexpr const char* kUser = "13800000001";
  static constexpr const char* kPassword = "secret-1";

  // A failed ASSERT returns from here and googletest then skips the test body but still runs
  // TearDown, so the members may be only partly set.
  void SetUp() override {
    TestService::Options o;
    // Leaves the process environment alone; a test that needs it set calls svc->applyEnvironment()
    // itself.
    o.applyEnvironment = false;
    svc = std::make_unique<TestService>(o);
    ASSERT_TRUE(svc->isRunning()) << svc->startError();
    ASSERT_TRUE(svc->createAccount(kUser, kPassword));
    peer = std::make_unique<Peer>(*svc);
    session = peer->session(kUser, kPassword);
    ASSERT_FALSE(session.empty());
  }

  void TearDown() override {
    // Covers a SetUp that failed early, and a test that has stopped the service itself.
    if (!svc || !svc->isRunning()) return;
    // The exit code exists only once the process has ended, so the stop comes first.
    svc->stop();
    // Crashes, sanitizer findings and leaks of the stand-in show here.
    EXPECT_EQ(svc->lastExitCode(), 0) << svc->stderrTail();
  }

  // Resolves the path through the service's control side, so it adds no client request to a test.
  std::string folderId(const std::string& path) { return svc->findId(kUser, path); }

  // The size is binding: a write of another length is refused. The hash is left empty.
  std::shared_ptr<const OpenWriteResponse> openWrite(const std::string& parent, const std::string& name,
                                                     int64_t size) {
    return peer->call<OpenWriteResponse>(
        "/openwrite", OpenWriteRequest::builder()
                          .setSessionId(session)
                          .setParentId(parent)
                          .setFileName(name)
                          .setFileSize(size)
                          .setFileHash("")
                          .setOption(1)
                          .setPartition(0)
                          .build());
  }

  std::shared_ptr<const CloseFileResponse> close(const std::shared_ptr<const FileToken>& ticket,
                                                 const std::string& name, bool upload) {
    auto b = CloseFileRequest::builder();
    b.setSessionId(session).setFileToken(ticket).setFileName(name).setPartition(0);
    // The option is set for uploads only and otherwise stays absent from the request, which
    // differs from sending 0.
    if (upload) b.setOption(1);
    return peer->call<CloseFileResponse>("/closefile", b.build());
  }

  std::shared_ptr<const OpenReadResponse> openRead(const std::string& parent, const std::string& id,
                                                   const std::string& name) {
    return peer->call<OpenReadResponse>("/openread", OpenReadRequest::builder()
                                                         .setSessionId(session)
                                                         .setParentId(parent)
                                                         .setFileId(id)
                                                         .setFileName(name)
                                                         .setPartition(0)
                                                         .build());
  }

  std::shared_ptr<const ListResponse> list(const std::string& folder) {
    return peer->call<ListResponse>(
        "/list", ListRequest::builder().setSessionId(session).setFolderId(folder).setCached(0).setPartition(0).build());
  }

  // Upload through open-for-write, query, write and close; the close reply.
  std::shared_ptr<const CloseFileResponse> upload(const std::string& parent, const std::string& name,
                                                  const std::string& bytes) {
    // Stops with nullptr at the first step that fails. The close reply is returned unchecked, so
    // callers still have to look at its code.
    auto open = openWrite(parent, name, static_cast<int64_t>(bytes.size()));
    if (!open || open->error()->code() != 0) return nullptr;
    auto q = peer->query(open->fileToken()->siteId(), open->fileToken());
    auto qr = QueryResponse::tryParseFromData(q.body);
    if (!qr || qr->error()->code() != 0) return nullptr;
    auto w = peer->writeBytes(qr->fudNodeId(), open->fileToken(), name, bytes);
    auto wr = WriteResponse::tryParseFromData(unbase64(w.header("Vond-Ret")));
    if (!wr || wr->error()->code() != 0) return nullptr;
    return close(wr->fileToken(), name, true);
  }

  // Declared before peer, which is built on *svc: members are destroyed in reverse order, so the
  // peer goes first.
  std::unique_ptr<TestService> svc;
  std::unique_ptr<Peer> peer;
  std::string session;
};

}  // namespace vond::test
