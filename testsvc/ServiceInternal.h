/*
 * Decodes protobuf bytes into typed messages while filling the log entry, wraps answers as
 * replies, sorts file names by extension and replaces files in one step. decodeMessage logs a copy
 * altered by maskSecrets and hands back the untouched message. errorReply builds on replyWith, so
 * a reply made here owns its message. Ticket carries what one read or upload needs, with its own
 * mutex for the upload state.
 */
#pragma once
// Pieces shared by the files of the local service's implementation.
#include <httplib.h>

#include <fcntl.h>
#include <unistd.h>

#include <filesystem>
#include <mutex>
#include <optional>
#include <string>

#include "testsvc/Service.h"
#include "testsvc/Wire.h"
#include "appsvr.pb.h"
#include "common2.pb.h"
#include "fudsvr.pb.h"
#include "loginsvr.pb.h"

namespace vond::testsvc {
using google::protobuf::Message;

// The mutex makes a ticket neither copyable nor movable, so it has to stay in place and be passed
// by reference or pointer.
struct Service::Ticket {
  std::string taskId, openKey, writeKey;
  bool forWrite = false;
  int64_t account = 0;
  int64_t parent = 0;  // folder row receiving an upload
  int64_t item = 0;    // file row being read
  std::string parentExt;
  std::string name;
  int64_t size = 0;
  std::string clientHash;
  int32_t site = 1;
  std::optional<int32_t> download;
  bool oldFormat = false;
  int32_t prop = 0;
  int32_t fudNode = 0;
  int64_t created = 0, expires = 0;
  std::mutex mu;  // guards the upload state below
  bool writing = false, written = false;
  std::string tmpPath, bodyHash;
};


FileToken tokenOf(const Service::Ticket& t, bool writeKey);

// Secrets stay out of the request log: a password only shows whether it was sent.
inline void maskSecrets(Message& m) {
  const auto* d = m.GetDescriptor();
  const auto* r = m.GetReflection();
  for (int i = 0; i < d->field_count(); ++i) {
    // The type test keeps SetString off fields that are not strings, and HasField leaves an unset
    // field unset instead of making it look sent.
    const auto* f = d->field(i);
    if ((f->name() == "password" || f->name() == "newPasswd") &&
        f->type() == google::protobuf::FieldDescriptor::TYPE_STRING && r->HasField(m, f))
      r->SetString(&m, f, "***");
  }
}

template <class T>
inline std::optional<T> decodeMessage(const std::string& bytes, LogEntry& log) {
  T m;
  log.type = T::descriptor()->name();
  if (!m.ParseFromString(bytes)) {
    log.type = "!" + log.type;
    log.fields = "undecodable (" + std::to_string(bytes.size()) + " bytes)";
    return std::nullopt;
  }
  T shown = m;
  maskSecrets(shown);
  log.fields = shown.ShortDebugString();
  return m;
}

template <class T>
Service::Reply replyWith(T msg, int status = 200) {
  Service::Reply r;
  r.status = status;
  r.message = std::make_unique<T>(std::move(msg));
  return r;
}

// The error code travels in the message; the status stays 200 unless the caller passes another.
template <class T>
Service::Reply errorReply(int32_t c, int status = 200) {
  T m;
  m.mutable_error()->set_code(c);
  return replyWith(std::move(m), status);
}

// Only the text after the last dot counts, in either case: a.tar.PNG gives png and is a picture.
inline bool isPictureName(const std::string& name) {
  size_t dot = name.rfind('.');
  if (dot == std::string::npos) return false;
  std::string ext = name.substr(dot + 1);
  for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return ext == "jpg" || ext == "jpeg" || ext == "jpe" || ext == "png" || ext == "gif" ||
         ext == "bmp";
}

inline std::string contentTypeFor(const std::string& name) {
  size_t dot = name.rfind('.');
  std::string ext = dot == std::string::npos ? "" : name.substr(dot + 1);
  for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (ext == "jpg" || ext == "jpeg" || ext == "jpe") return "image/jpeg";
  if (ext == "png") return "image/png";
  if (ext == "gif") return "image/gif";
  if (ext == "txt") return "text/plain; charset=utf-8";
  if (ext == "pdf") return "application/pdf";
  if (ext == "mp3") return "audio/mpeg";
  if (ext == "mp4" || ext == "m4v") return "video/mp4";
  if (ext == "mov") return "video/quicktime";
  return "application/octet-stream";
}

// The temporary file lies beside dest, so the rename stays within one file system and readers see
// the old file or the new one, not a half. The random suffix keeps two writers of one dest apart.
inline bool writeFileAtomically(const std::filesystem::path& dest, const std::string& bytes) {
  std::filesystem::path tmp = dest;
  tmp += ".part-" + randomHex(4);
  int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  size_t done = 0;
  // write may take fewer bytes than asked: if it takes 6 of 10, the next call starts at offset 6
  // with 4 left.
  while (done < bytes.size()) {
    ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n <= 0) {
      ::close(fd);
      ::unlink(tmp.c_str());
      return false;
    }
    done += static_cast<size_t>(n);
  }
  ::fsync(fd);
  ::close(fd);
  std::error_code ec;
  std::filesystem::rename(tmp, dest, ec);
  if (ec) std::filesystem::remove(tmp, ec);
  return !ec;
}


}  // namespace vond::testsvc
