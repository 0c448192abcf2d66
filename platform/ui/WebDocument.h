#pragma once
// What a web view shows, decoded from bytes: plain text, a reduced HTML
// subset (paragraphs, headings, line breaks, bulleted and numbered lists,
// emphasis; links shown as text; no scripts, nothing fetched), PDF pages
// (poppler) or a picture. Other kinds are refused. A document lays itself out
// for a width and paints with cairo in points: blocks spaced apart, headings
// in stepped sizes, list lines indented under their first, and on a wide
// view a column of a readable width.
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/media/Image.h"

typedef struct _cairo cairo_t;

namespace vond::platform {

// iconv's name for one of the web view's encoding names ("GB2312" ->
// "GB18030", "UTF-8", "Big 5" -> "BIG5", "Shift JIS" -> "SHIFT_JIS",
// "ISO Latin 1" -> "ISO-8859-1"); "" (no name) reads as UTF-8. nullopt for
// any other name.
std::optional<std::string> iconvEncodingFor(const std::string& encodingName);
// The bytes converted to UTF-8; a byte sequence the encoding does not know
// becomes U+FFFD and the conversion goes on. nullopt for an unknown name.
std::optional<std::string> decodeText(std::string_view bytes, const std::string& encodingName);
// The MIME type a file's extension stands for ("" when unknown).
std::string mimeTypeForExtension(const std::string& pathOrName);

struct WebTextRun {
  std::string text;
  bool bold = false;
  bool italic = false;
  bool link = false;
};

struct WebBlock {
  enum class Kind { Paragraph, Heading, ListItem, Preformatted };
  Kind kind = Kind::Paragraph;
  int level = 0;    // heading 1..6; list nesting depth (also of a list item's lines after a break)
  int ordinal = 0;  // an ordered list item's number from 1; 0 for bullets
  std::vector<WebTextRun> runs;
  std::string plainText() const;
};

// The HTML's visible text as blocks; script, style, head and embedded
// objects contribute nothing.
std::vector<WebBlock> parseHtmlSubset(std::string_view html);

class WebDocument {
 public:
  enum class Kind { Text, Html, Pdf, Picture };

  // The document for bytes of that MIME type (text in the named encoding);
  // nullptr and *error set for kinds it cannot show or bytes that do not
  // decode. An empty MIME type is guessed from the bytes (PDF, pictures).
  static std::shared_ptr<WebDocument> fromData(std::string_view bytes, const std::string& mimeType,
                                               const std::string& encodingName, std::string* error = nullptr);
  static std::shared_ptr<WebDocument> fromHtml(const std::string& html);
  ~WebDocument();

  Kind kind() const { return kind_; }
  // The text shown (plain text, or the HTML's visible text, blocks joined by
  // new lines); "" for PDF and pictures.
  std::string visibleText() const;
  const std::vector<WebBlock>& blocks() const { return blocks_; }
  const Image& picture() const { return picture_; }
  int pageCount() const;
  // A PDF page's size in points (its own units).
  std::pair<double, double> pageSize(int page) const;

  // The height the content takes at that width (points). With scaleToFit
  // the pages and pictures shrink to the width; otherwise they keep their
  // own size.
  double contentHeight(double width, bool scaleToFit) const;
  // Paints the content at the current origin, `width` wide, drawing only
  // what falls inside the clip.
  void draw(cairo_t* cr, double width, bool scaleToFit) const;

 private:
  WebDocument() = default;
  struct Pdf;
  // Lays out the text (or the HTML's blocks) `width` wide on cr and returns
  // the height; paints it too when `paint` is set.
  double layOutText(cairo_t* cr, double width, bool paint) const;
  Kind kind_ = Kind::Text;
  std::string text_;
  std::vector<WebBlock> blocks_;
  Image picture_;
  std::shared_ptr<Pdf> pdf_;
};

}  // namespace vond::platform
