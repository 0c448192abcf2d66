// libFuzzer target over the XML reader: the document whole and fed in pieces
// (the first byte picks the piece size). Both ways must agree, end in exactly
// one of error or end of document, and keep elements balanced.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/media/XmlReader.h"

namespace {

struct Checker : vond::platform::XmlReaderDelegate {
  int depth = 0;
  int errors = 0;
  int ends = 0;
  std::string trace;
  void didStartElement(vond::platform::XmlReader&, const std::string& name,
                       const vond::platform::XmlAttributes&) override {
    ++depth;
    trace += "<" + name;
  }
  void foundCharacters(vond::platform::XmlReader&, const std::string& t) override { trace += t; }
  void didEndElement(vond::platform::XmlReader&, const std::string& name) override {
    if (--depth < 0) std::abort();
    trace += ">" + name;
  }
  void parseErrorOccurred(vond::platform::XmlReader&, const vond::platform::XmlError&) override { ++errors; }
  void didEndDocument(vond::platform::XmlReader&) override { ++ends; }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using vond::platform::XmlReader;
  if (size < 1) return 0;
  size_t piece = 1 + data[0] % 64;
  std::string_view doc(reinterpret_cast<const char*>(data + 1), size - 1);

  Checker whole;
  bool okWhole;
  {
    XmlReader r(&whole);
    okWhole = r.parse(doc);
  }
  Checker fed;
  bool okFed = true;
  {
    XmlReader r(&fed);
    for (size_t i = 0; i < doc.size() && okFed; i += piece) okFed = r.feed(doc.substr(i, piece));
    if (okFed) okFed = r.finish();
  }
  for (const Checker* c : {&whole, &fed}) {
    if (c->errors + c->ends != 1) std::abort();
  }
  if (okWhole != (whole.ends == 1) || okFed != (fed.ends == 1)) std::abort();
  if (okWhole != okFed) std::abort();
  if (okWhole && (whole.depth != 0 || whole.trace != fed.trace)) std::abort();
  return 0;
}
