// The service client's file-server operations: space, delete, rename, new
// folder, move, copy, record, listing, shared links and thumbnail tickets.
// Each is synchronous on the caller's thread.
#include "client/VondSvrManager.h"

#include <chrono>

#include "client/VondGlobalsCls.h"
#include "client/VondSvrManager_Internal.h"
#include "platform/core/Log.h"
#include "fudsvr.msg.h"

namespace vond {

using platform::vlog;
using svr::decodeReply;
using svr::fileServer;
using svr::secondsSince;
using svr::tryBuild;

// Builds, posts and decodes one file-server call, keeping its status in
// errCode; the reply only when the server answered it with status 0.
template <class Reply, class Builder>
std::shared_ptr<const Reply> VondSvrManager::callFileServer(Builder& builder, const char* what,
                                                            const char* path) {
  // A message that cannot be built ends the call before anything is posted, so errCode still holds
  // the code of an earlier call.
  auto request = tryBuild(builder, what);
  if (!request) return nullptr;
  // Passing true makes postToFileServer store the reply's code in errCode, zero included. When no
  // decodable reply comes back, errCode keeps its earlier value, so a failed result does not by
  // itself mean that errCode is fresh.
  auto reply = postToFileServer<Reply>(path, request->data(), true);
  // Callers get the same nullptr for a refusal as for no reply. With code 5, errCode becomes 5 and
  // nothing from the refused reply reaches the stored user or file records.
  if (!reply || reply->error()->code() != 0) return nullptr;
  return reply;
}

bool VondSvrManager::getSpaceProc() {
  auto b = GetSpaceRequest::builder();
  b.setSessionId(sessionID());
  auto reply = callFileServer<GetSpaceResponse>(b, "GetSpaceRequest", "/getspace");
  if (!reply) return false;
  // Reached only after status 0, so a failed call leaves the stored user info as it was. The calls
  // below that store records follow the same rule.
  setVondUserInfo(reply->user());
  return true;
}

// Stores the user info but no file record, so fileInfo() can still describe the deleted file
// afterwards.
bool VondSvrManager::deleteSvrProc(const std::string& fileId, int partition) {
  auto b = DeleteRequest::builder();
  b.setSessionId(sessionID()).setFileId(fileId).setOption(0).setPartition(partition);
  auto reply = callFileServer<DeleteResponse>(b, "DeleteRequest", "/delete");
  if (!reply) return false;
  setVondUserInfo(reply->user());
  return true;
}

// As with delete, the stored file record is left alone: a caller that needs the record after the
// rename has to ask for it, for instance through infoSvrProc.
bool VondSvrManager::renameSvrProc(const std::string& fileId, const std::string& newFileName,
                                   int partition) {
  auto b = RenameRequest::builder();
  b.setSessionId(sessionID()).setFileId(fileId).setNewName(newFileName).setPartition(partition);
  auto reply = callFileServer<RenameResponse>(b, "RenameRequest", "/rename");
  if (!reply) return false;
  setVondUserInfo(reply->user());
  return true;
}

bool VondSvrManager::mkDirSvrProc(const std::string& parentId, const std::string& newFolderName,
                                  int partition) {
  auto b = MkDirRequest::builder();
  b.setSessionId(sessionID())
      .setParentId(parentId)
      .setFolderName(newFolderName)
      .setPartition(partition);
  auto reply = callFileServer<MkDirResponse>(b, "MkDirRequest", "/mkdir");
  if (!reply) return false;
  setVondUserInfo(reply->user());
  // The reply's file record replaces the stored one, so a caller can read it through fileInfo()
  // after a true result.
  setFileInfo(reply->file());
  return true;
}

bool VondSvrManager::moveSvrProc(const std::string& fileId, const std::string& destParentID,
                                 int partition) {
  auto b = MoveRequest::builder();
  b.setSessionId(sessionID())
      .setFileId(fileId)
      .setDestParentId(destParentID)
      .setPartition(partition);
  auto reply = callFileServer<MoveResponse>(b, "MoveRequest", "/move");
  if (!reply) return false;
  setVondUserInfo(reply->user());
  setFileInfo(reply->file());
  return true;
}

bool VondSvrManager::copySvrProc(const std::string& fileId, const std::string& destParentID,
                                 int partition) {
  auto b = CopyRequest::builder();
  b.setSessionId(sessionID())
      .setFileId(fileId)
      .setDestParentId(destParentID)
      .setPartition(partition);
  auto reply = callFileServer<CopyResponse>(b, "CopyRequest", "/copy");
  if (!reply) return false;
  setVondUserInfo(reply->user());
  setFileInfo(reply->file());
  return true;
}

// The record is stored first and then read back through fileInfo(), so the caller gets what the
// manager holds at that moment, not the reply's own pointer.
std::shared_ptr<const FileInfo3> VondSvrManager::infoSvrProc(const std::string& fileId,
                                                             int partition) {
  auto b = InfoRequest::builder();
  b.setSessionId(sessionID()).setFileId(fileId).setPartition(partition);
  auto reply = callFileServer<InfoResponse>(b, "InfoRequest", "/info");
  if (!reply) return nullptr;
  setVondUserInfo(reply->user());
  setFileInfo(reply->file());
  return fileInfo();
}

std::shared_ptr<const VondSvrManager::Records> VondSvrManager::listSvrRecords(const std::string& folderId,
                                                                              int partition) {
  auto b = ListRequest::builder();
  b.setSessionId(sessionID()).setFolderId(folderId).setCached(0).setPartition(partition);
  auto reply = callFileServer<ListResponse>(b, "ListRequest", "/list");
  if (!reply) return nullptr;
  setVondUserInfo(reply->user());
  setFileInfo(reply->file());
  // Stands in for a missing list, so that nullptr means a failed call and an empty vector means a
  // folder without entries. Being static, it outlives every pointer handed out.
  static const Records kNone;
  // Points into the reply, so it has to be read before the reply is moved away in the next
  // statement.
  const Records* list = reply->fileListList();
  // This shared_ptr points at the list but shares ownership of the whole reply, so the entries
  // stay valid as long as the caller holds the result, and the vector is not copied.
  return std::shared_ptr<const Records>(std::move(reply), list ? list : &kNone);
}

bool VondSvrManager::AddFileLink(const void* /*unused*/, const std::string& fileid) {
  auto b = AddLinkRequest::builder();
  b.setSessionId(sessionID()).setFileId(fileid);
  auto reply = callFileServer<AddLinkResponse>(b, "AddLinkRequest", "/addlink");
  if (!reply) return false;
  setVondUserInfo(reply->user());
  setFileInfo(reply->file());
  setUserLink(reply->link());
  return true;
}

// Only the status matters here: no user, file or link record is stored, though errCode is still
// updated by callFileServer.
bool VondSvrManager::saveLinkfileToMyVond(const std::string& extraCode,
                                          const std::string& parentID) {
  auto b = SaveLinkFileRequest::builder();
  b.setSessionId(sessionID()).setExtraCode(extraCode).setParentId(parentID);
  return callFileServer<SaveLinkFileResponse>(b, "SaveLinkFileRequest", "/savelinkfile") != nullptr;
}

// The stored user link is not cleared here; only the user info and the file record are refreshed.
bool VondSvrManager::cacelFileLink(const std::string& fileId) {
  auto b = CancelLinkRequest::builder();
  b.setSessionId(sessionID()).setFileId(fileId);
  auto reply = callFileServer<CancelLinkResponse>(b, "CancelLinkRequest", "/cancellink");
  if (!reply) return false;
  setVondUserInfo(reply->user());
  setFileInfo(reply->file());
  return true;
}

bool VondSvrManager::updateFileLinkNewPwd(const std::string& fileId, const std::string& newPwd) {
  auto b = PasswdLinkRequest::builder();
  b.setSessionId(sessionID()).setFileId(fileId).setNewPasswd(newPwd);
  auto reply = callFileServer<PasswdLinkResponse>(b, "PasswdLinkRequest", "/passwdlink");
  if (!reply) return false;
  setVondUserInfo(reply->user());
  setFileInfo(reply->file());
  setUserLink(reply->link());
  return true;
}

std::optional<std::vector<std::shared_ptr<const UserLink>>> VondSvrManager::getLinklist() {
  auto b = LinkListRequest::builder();
  b.setSessionId(sessionID());
  auto reply = callFileServer<LinkListResponse>(b, "LinkListRequest", "/linklist");
  if (!reply) return std::nullopt;
  setVondUserInfo(reply->user());
  const auto* list = reply->linkListList();
  // Unlike listSvrRecords, a null list counts as failure, even though errCode is 0 by then.
  if (!list) return std::nullopt;
  // Copies the vector of shared pointers, so the links outlive the reply that is released on
  // return.
  return *list;
}

// Goes around callFileServer to time the post and to leave errCode untouched, so the build, decode
// and status checks are repeated here by hand.
std::optional<std::vector<std::shared_ptr<const FileToken>>> VondSvrManager::getThumbsTokens(
    const std::vector<std::string>& fileIds, int partition) {
  auto b = OpenThumbsRequest::builder();
  b.setSessionId(sessionID()).addAllFileIds(fileIds).setPartition(partition);
  auto request = tryBuild(b, "OpenThumbsRequest");
  if (!request) return std::nullopt;
  std::string url = fileServer("/openthumbs");
  auto start = std::chrono::steady_clock::now();
  auto body = VondGlobalsCls::sharedManager().httpPostUrl(url, request->data());
  vlog("Download %s %f", url.c_str(), secondsSince(start));
  auto reply = decodeReply<OpenThumbsResponse>(body, "/openthumbs");  // errCode stays as it is
  if (!reply || reply->error()->code() != 0) return std::nullopt;
  // A status 0 reply without a list gives an empty vector, not nullopt, so callers can tell it
  // from a failure.
  std::vector<std::shared_ptr<const FileToken>> tokens;
  if (const auto* list = reply->openThumbResponsesList()) {
    tokens.reserve(list->size());
    // Tickets keep the order of the reply. Their number is not compared with fileIds, so callers
    // should not index one by the other unchecked.
    for (const auto& element : *list) tokens.push_back(element->fileToken());
  }
  return tokens;
}

}  // namespace vond
