// The XML reader: events of a version file, text in pieces, and refusal of
// malformed documents and of anything with a document type declaration.
#include <gtest/gtest.h>

#include <fstream>
#include <map>

#include "tests/platform/MediaTestSupport.h"
#include "platform/media/XmlReader.h"

namespace vond::platform {
namespace {

// Records every event; texts are gathered per element.
struct Recorder : XmlReaderDelegate {
  // Holds the document start and the tags, with attributes written as in "<info kind=ios>". Text
  // is left out, because the number of text events depends on how the input is cut.
  std::vector<std::string> events;
  std::map<std::string, std::string> text;  // element -> all of its text
  std::map<std::string, int> pieces;        // element -> number of text events
  // Names of the open elements; the last one owns the text that comes in.
  std::vector<std::string> stack;
  int errors = 0;
  // A good document gives one end and no error, a failed one gives one error and no end, so the
  // tests check both counts.
  int ends = 0;
  std::string abortAt;

  void didStartDocument(XmlReader&) override { events.push_back("doc"); }
  void didStartElement(XmlReader& r, const std::string& name, const XmlAttributes& attrs) override {
    std::string e = "<" + name;
    for (const auto& [k, v] : attrs) e += " " + k + "=" + v;
    events.push_back(e + ">");
    stack.push_back(name);
    if (name == abortAt) r.abort("stop here");
  }
  void foundCharacters(XmlReader&, const std::string& t) override {
    if (stack.empty()) return;
    // The end of a child pops it, so the line breaks between the children of info are added to
    // info and not to the child before them.
    text[stack.back()] += t;
    pieces[stack.back()]++;
  }
  void didEndElement(XmlReader&, const std::string& name) override {
    events.push_back("</" + name + ">");
    if (!stack.empty()) stack.pop_back();
  }
  void parseErrorOccurred(XmlReader&, const XmlError&) override { ++errors; }
  void didEndDocument(XmlReader&) override { ++ends; }
};

const char kVersionFile[] =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<info kind=\"ios\">\n"
    "  <version>1.3</version>\n"
    "  <miniver>1.0</miniver>\n"
    "  <url>http://localhost/update?a=1&amp;b=2</url>\n"
    "  <discussion>\n    新版本：更快的上传\n    second line\n  </discussion>\n"
    "  <regfunction>YES</regfunction>\n"
    "</info>\n";

TEST(XmlReaderTest, VersionFileGivesElementsTextsAndOneEndOfDocument) {
  Recorder rec;
  XmlReader reader(&rec);
  ASSERT_TRUE(reader.parse(kVersionFile));
  EXPECT_EQ(rec.errors, 0);
  EXPECT_EQ(rec.ends, 1);
  ASSERT_GE(rec.events.size(), 3u);
  EXPECT_EQ(rec.events[0], "doc");
  EXPECT_EQ(rec.events[1], "<info kind=ios>");
  EXPECT_EQ(rec.events.back(), "</info>");
  EXPECT_EQ(rec.text["version"], "1.3");
  EXPECT_EQ(rec.text["miniver"], "1.0");
  EXPECT_EQ(rec.text["url"], "http://localhost/update?a=1&b=2");
  EXPECT_EQ(rec.text["discussion"], "\n    新版本：更快的上传\n    second line\n  ");
  EXPECT_EQ(rec.text["regfunction"], "YES");
}

TEST(XmlReaderTest, TextSplitAcrossReadsArrivesWholeInPieces) {
  Recorder rec;
  XmlReader reader(&rec);
  std::string doc = kVersionFile;
  // Single bytes cut "&amp;" and the three-byte Chinese characters in the middle, so the reader
  // has to carry an unfinished part over to the next call.
  for (char c : doc) ASSERT_TRUE(reader.feed(std::string_view(&c, 1)));
  ASSERT_TRUE(reader.finish());
  EXPECT_EQ(rec.ends, 1);
  EXPECT_EQ(rec.text["version"], "1.3");
  EXPECT_EQ(rec.text["url"], "http://localhost/update?a=1&b=2");
  EXPECT_EQ(rec.text["discussion"], "\n    新版本：更快的上传\n    second line\n  ");
  // One byte at a time, a text of several characters needs several events.
  EXPECT_GT(rec.pieces["version"], 1);
}

TEST(XmlReaderTest, MalformedDocumentsEndWithOneErrorAndNoEndOfDocument) {
  // "<version>1.2" is correct as far as it goes and can fail only at the end of the input;
  // "<a/><b/>" fails for its second root element.
  const char* cases[] = {
      "",
      "not xml at all",
      "<version>1.2</miniver>",
      "<a><b></a></b>",
      "<version>1.2",
      "<version>&undefined;</version>",
      "<html><body><h1>502 Bad Gateway</h1><hr></body></html>",
      "<a>\xff\xfe</a>",
      "<a/><b/>",
  };
  for (const char* doc : cases) {
    Recorder rec;
    XmlReader reader(&rec);
    EXPECT_FALSE(reader.parse(doc)) << doc;
    EXPECT_EQ(rec.errors, 1) << doc;
    EXPECT_EQ(rec.ends, 0) << doc;
    EXPECT_TRUE(reader.hadError());
    EXPECT_FALSE(reader.error().message.empty());
  }
}

TEST(XmlReaderTest, DocumentsWithADoctypeAreRefusedBeforeAnyEntityIsRead) {
  testing_media::TempDir dir;
  // The file really exists, so a reader that followed the SYSTEM entity would have content to
  // report, and the check for empty text would catch it.
  std::filesystem::path secret = dir.path() / "secret.txt";
  std::ofstream(secret) << "TOP-SECRET-CONTENT";
  std::string laughs = "<?xml version=\"1.0\"?>\n<!DOCTYPE lolz [\n <!ENTITY lol \"lol\">\n";
  laughs += " <!ENTITY lol1 \"&lol;&lol;&lol;&lol;&lol;&lol;&lol;&lol;&lol;&lol;\">\n";
  // Each entity names the one before it ten times: lol1 stands for 30 characters, lol2 for 300,
  // and lol9 for 3 billion. Expanding it could exhaust time or memory.
  for (int i = 2; i <= 9; ++i) {
    laughs += " <!ENTITY lol" + std::to_string(i) + " \"";
    for (int j = 0; j < 10; ++j) laughs += "&lol" + std::to_string(i - 1) + ";";
    laughs += "\">\n";
  }
  laughs += "]>\n<version>&lol9;</version>\n";
  // The last document declares no entity at all: the declaration alone is enough for the refusal.
  const std::string cases[] = {
      laughs,
      "<?xml version=\"1.0\"?><!DOCTYPE v [<!ENTITY x SYSTEM \"file://" + secret.string() + "\">]><version>&x;</version>",
      "<!DOCTYPE v SYSTEM \"http://127.0.0.1:1/evil.dtd\"><version>1.0</version>",
      "<!DOCTYPE v [<!ENTITY % p SYSTEM \"file://" + secret.string() + "\"> %p;]><version>1</version>",
      "<!DOCTYPE version><version>1.0</version>",
  };
  for (const std::string& doc : cases) {
    Recorder rec;
    XmlReader reader(&rec);
    EXPECT_FALSE(reader.parse(doc)) << doc;
    EXPECT_EQ(rec.errors, 1);
    EXPECT_EQ(rec.ends, 0);
    // Nothing past the declaration was reported.
    EXPECT_TRUE(rec.text.empty());
    for (const auto& e : rec.events) EXPECT_EQ(e, "doc");
  }
  // The same refusal when the declaration arrives in pieces.
  Recorder rec;
  XmlReader reader(&rec);
  bool ok = true;
  // "<!DOCTYPE" has 9 characters, so no piece of 7 holds it whole and the reader must recognise it
  // across calls. The loop stops at the first refusal, and finish() is called only if every piece
  // was accepted.
  for (size_t i = 0; i < laughs.size() && ok; i += 7) ok = reader.feed(std::string_view(laughs).substr(i, 7));
  if (ok) ok = reader.finish();
  EXPECT_FALSE(ok);
  EXPECT_EQ(rec.errors, 1);
  EXPECT_TRUE(rec.text.empty());
}

TEST(XmlReaderTest, DelegateCanAbortAndNothingFollows) {
  Recorder rec;
  // In the version file miniver stands before url, so a url text would show that events went on
  // after the abort.
  rec.abortAt = "miniver";
  XmlReader reader(&rec);
  EXPECT_FALSE(reader.parse(kVersionFile));
  EXPECT_EQ(rec.errors, 1);
  EXPECT_EQ(rec.ends, 0);
  EXPECT_EQ(rec.text.count("url"), 0u);
  EXPECT_EQ(reader.error().message, "stop here");
  // The abort is final: the same reader refuses further input.
  EXPECT_FALSE(reader.feed("<more/>"));
}

}  // namespace
}  // namespace vond::platform
