/*
 * Turns expat's C callbacks into calls on an XmlReaderDelegate. The parser is made on the first
 * input, whether that comes from parse() or from feed() and finish(), and both routes run through
 * feedInternal(). A refused declaration or an abort() only records its reason and stops expat. The
 * delegate hears of it once XML_Parse has returned, through fail(). A reader serves one document
 * and cannot be started again.
 */
#include "platform/media/XmlReader.h"

#include <expat.h>

#include <climits>

namespace vond::platform {

namespace {
// These codes start at 1000 to stay clear of expat's own error numbers, because both kinds are
// stored in XmlError::code.
constexpr int kDoctypeRefused = 1000;
constexpr int kAborted = 1001;
constexpr int kEntityRefused = 1002;
constexpr int kMisuse = 1003;
}  // namespace

struct XmlReader::Impl {
  XML_Parser parser = nullptr;
  XmlReader* owner = nullptr;
  std::string text;  // scratch for one event
  XmlAttributes attributes;

  static void XMLCALL onStart(void* ud, const XML_Char* name, const XML_Char** atts) {
    auto* self = static_cast<Impl*>(ud);
    // expat may still deliver an event or two after XML_StopParser, such as the end of an empty
    // element stopped in its start event. Each element and text handler therefore checks the flag
    // before it calls the delegate.
    if (self->owner->stopRequested_) return;
    self->attributes.clear();
    // expat passes names and values alternately, ended by a null: {"id", "7", null} becomes the
    // one pair ("id", "7").
    for (int i = 0; atts && atts[i] && atts[i + 1]; i += 2) self->attributes.emplace_back(atts[i], atts[i + 1]);
    self->text.assign(name);
    self->owner->delegate_->didStartElement(*self->owner, self->text, self->attributes);
  }
  static void XMLCALL onEnd(void* ud, const XML_Char* name) {
    auto* self = static_cast<Impl*>(ud);
    if (self->owner->stopRequested_) return;
    self->text.assign(name);
    self->owner->delegate_->didEndElement(*self->owner, self->text);
  }
  static void XMLCALL onText(void* ud, const XML_Char* s, int len) {
    auto* self = static_cast<Impl*>(ud);
    if (self->owner->stopRequested_ || len <= 0) return;
    // The text from expat has no terminating zero, so its length must be used. The delegate gets a
    // reference to the scratch string, which the next event overwrites.
    self->text.assign(s, static_cast<size_t>(len));
    self->owner->delegate_->foundCharacters(*self->owner, self->text);
  }
  // The first sign of a DTD stops the parser, before any declaration in it
  // is read.
  static void XMLCALL onDoctype(void* ud, const XML_Char*, const XML_Char*, const XML_Char*, int) {
    auto* self = static_cast<Impl*>(ud);
    self->stop(kDoctypeRefused, "document type declarations are not accepted");
  }
  static void XMLCALL onEntityDecl(void* ud, const XML_Char*, int, const XML_Char*, int, const XML_Char*,
                                   const XML_Char*, const XML_Char*, const XML_Char*) {
    auto* self = static_cast<Impl*>(ud);
    self->stop(kEntityRefused, "entity declarations are not accepted");
  }
  static int XMLCALL onExternalEntity(XML_Parser, const XML_Char*, const XML_Char*, const XML_Char*,
                                      const XML_Char*) {
    return XML_STATUS_ERROR;  // never fetched
  }

  // The first reason wins, so a later stop cannot replace the code and message that feedInternal()
  // will report. XML_FALSE makes the stop final instead of a pause.
  void stop(int code, const char* message) {
    if (!owner->stopRequested_) {
      owner->stopRequested_ = true;
      owner->stopReason_ = message;
      owner->error_.code = code;
    }
    XML_StopParser(parser, XML_FALSE);
  }
};

XmlReader::XmlReader(XmlReaderDelegate* delegate) : delegate_(delegate) {
  // A null delegate is replaced by a shared one that ignores every event, so no caller below needs
  // a null check.
  static XmlReaderDelegate nothing;
  if (!delegate_) delegate_ = &nothing;
}

XmlReader::~XmlReader() {
  if (impl_) {
    if (impl_->parser) XML_ParserFree(impl_->parser);
    delete impl_;
  }
}

bool XmlReader::ensureStarted() {
  if (started_) return !hadError() && !finished_;
  started_ = true;
  impl_ = new Impl();
  impl_->owner = this;
  impl_->parser = XML_ParserCreate(nullptr);
  if (!impl_->parser) {
    fail(XML_ERROR_NO_MEMORY, "out of memory");
    return false;
  }
  XML_Parser p = impl_->parser;
  XML_SetUserData(p, impl_);
  XML_SetParamEntityParsing(p, XML_PARAM_ENTITY_PARSING_NEVER);
  XML_SetElementHandler(p, &Impl::onStart, &Impl::onEnd);
  XML_SetCharacterDataHandler(p, &Impl::onText);
  XML_SetStartDoctypeDeclHandler(p, &Impl::onDoctype);
  XML_SetEntityDeclHandler(p, &Impl::onEntityDecl);
  XML_SetExternalEntityRefHandler(p, &Impl::onExternalEntity);
  delegate_->didStartDocument(*this);
  // An abort() made inside didStartDocument has no running XML_Parse call to return an error, so
  // it is picked up and reported here.
  if (stopRequested_) {
    fail(kAborted, stopReason_);
    return false;
  }
  return true;
}

// The error is stored before the delegate is called, so error() already gives it inside the event.
// Line and column stay as they were when no parser could be made.
void XmlReader::fail(int code, std::string message) {
  error_.code = code;
  error_.message = std::move(message);
  if (impl_ && impl_->parser) {
    error_.line = static_cast<int64_t>(XML_GetCurrentLineNumber(impl_->parser));
    error_.column = static_cast<int64_t>(XML_GetCurrentColumnNumber(impl_->parser));
  }
  delegate_->parseErrorOccurred(*this, error_);
}

bool XmlReader::feedInternal(std::string_view chunk, bool isFinal) {
  if (!ensureStarted()) return false;
  XML_Parser p = impl_->parser;
  // expat takes an int length: large input goes in slices.
  do {
    // A document of 3,000,000,000 bytes goes in as two slices of 1,073,741,823 and one of
    // 852,516,354. Only the third is marked last. An empty chunk still makes one call, which
    // finish() relies on to close the document.
    size_t n = std::min<size_t>(chunk.size(), INT_MAX / 2);
    bool last = isFinal && n == chunk.size();
    XML_Status st = XML_Parse(p, chunk.data(), static_cast<int>(n), last ? XML_TRUE : XML_FALSE);
    chunk.remove_prefix(n);
    if (st != XML_STATUS_OK) {
      // After a requested stop expat knows only that it was aborted, so the recorded code and
      // reason are reported in place of its own.
      if (stopRequested_) {
        fail(error_.code ? error_.code : kAborted, stopReason_);
      } else {
        XML_Error e = XML_GetErrorCode(p);
        const XML_LChar* msg = XML_ErrorString(e);
        fail(static_cast<int>(e), msg ? msg : "malformed document");
      }
      finished_ = true;
      return false;
    }
  } while (!chunk.empty());
  if (isFinal) {
    finished_ = true;
    delegate_->didEndDocument(*this);
  }
  return true;
}

bool XmlReader::parse(std::string_view document) {
  if (started_) {
    fail(kMisuse, "reader already used");
    return false;
  }
  return feedInternal(document, true);
}

bool XmlReader::feed(std::string_view chunk) {
  if (finished_) return false;
  return feedInternal(chunk, false);
}

bool XmlReader::finish() {
  // A repeated call returns the earlier outcome without parsing again. With no input fed before
  // it, the empty document ends as an expat error.
  if (finished_) return !hadError();
  return feedInternal(std::string_view(), true);
}

// Does nothing before the first input or after the end. During an event the call returns normally,
// and the error event follows when control is back in feedInternal().
void XmlReader::abort(std::string reason) {
  if (!impl_ || !impl_->parser || finished_) return;
  if (!stopRequested_) {
    stopRequested_ = true;
    stopReason_ = std::move(reason);
    error_.code = kAborted;
  }
  XML_StopParser(impl_->parser, XML_FALSE);
}

}  // namespace vond::platform
