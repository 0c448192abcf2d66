#pragma once
// An event-driven XML reader on expat. Documents with a DOCTYPE are refused
// before anything of the DTD is read: no internal or external entities are
// ever defined or expanded, so entity bombs and external-entity documents end
// at once as an error.
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vond::platform {

class XmlReader;

struct XmlError {
  int code = 0;  // 0 = none
  std::string message;
  int64_t line = 0;
  int64_t column = 0;
};

using XmlAttributes = std::vector<std::pair<std::string, std::string>>;

// Every event is optional. Text may arrive in several pieces for one run of
// character data (at line breaks, entity references or input boundaries).
class XmlReaderDelegate {
 public:
  virtual ~XmlReaderDelegate() = default;
  virtual void didStartDocument(XmlReader&) {}
  virtual void didStartElement(XmlReader&, const std::string& /*name*/, const XmlAttributes&) {}
  virtual void foundCharacters(XmlReader&, const std::string& /*text*/) {}
  virtual void didEndElement(XmlReader&, const std::string& /*name*/) {}
  // After an error no further event arrives (no end of document).
  virtual void parseErrorOccurred(XmlReader&, const XmlError&) {}
  virtual void didEndDocument(XmlReader&) {}
};

class XmlReader {
 public:
  // The delegate is not owned and must outlive the reader's parsing calls.
  explicit XmlReader(XmlReaderDelegate* delegate);
  ~XmlReader();
  XmlReader(const XmlReader&) = delete;
  XmlReader& operator=(const XmlReader&) = delete;

  // The whole document at once; true when it was well-formed to its end.
  bool parse(std::string_view document);

  // The same document fed in pieces, then finish(). Each returns false once
  // an error has occurred.
  bool feed(std::string_view chunk);
  bool finish();

  // Stops parsing from inside a delegate event; reported as an error.
  void abort(std::string reason = "parsing aborted");

  const XmlError& error() const { return error_; }
  bool hadError() const { return error_.code != 0; }

  struct Impl;

 private:
  bool ensureStarted();
  bool feedInternal(std::string_view chunk, bool isFinal);
  void fail(int code, std::string message);

  XmlReaderDelegate* delegate_;
  Impl* impl_ = nullptr;
  XmlError error_;
  bool started_ = false;
  bool finished_ = false;
  bool stopRequested_ = false;
  std::string stopReason_;

  friend struct Impl;
};

}  // namespace vond::platform
