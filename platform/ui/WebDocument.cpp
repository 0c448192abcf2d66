/*
 * Turns bytes into a document of one of four kinds (plain text, HTML, PDF or picture), then
 * measures and paints it with cairo. fromData settles the type, decodes text to UTF-8 and fills
 * the data for that kind; HTML is parsed with gumbo and flattened by HtmlWalker into a list of
 * styled blocks. contentHeight and draw then branch on the kind and must use the same scales and
 * gaps, or the painted content would not fit the height reported. Text and HTML share layOutText
 * for both jobs.
 */
#include "platform/ui/WebDocument.h"

#include <cairo.h>
#include <gumbo.h>
#include <iconv.h>
#include <pango/pangocairo.h>
#include <poppler.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>

namespace vond::platform {

namespace {

// Serves both as the inset around text and as the gap between PDF pages.
constexpr double kMargin = 8;
constexpr double kBodySize = 16;

std::string lower(std::string s) {
  // The lambda takes unsigned char because tolower is undefined for negative values, which plain
  // char can give for bytes above 127.
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::tolower(c); });
  return s;
}

// Text must pass through here before it joins pango markup, or a "<" or "&" in it would be read as
// markup. The glib string is copied and freed.
std::string escapeMarkup(const std::string& s) {
  char* e = g_markup_escape_text(s.data(), static_cast<gssize>(s.size()));
  std::string out(e);
  g_free(e);
  return out;
}

// Whitespace runs of HTML text become one space.
void appendCollapsed(std::string& out, const char* text, bool& lastWasSpace) {
  // lastWasSpace lives on between calls, so a run of spaces split over two text nodes still gives
  // one: "a " followed by " b" becomes "a b".
  for (const char* p = text; *p; ++p) {
    if (std::isspace(static_cast<unsigned char>(*p))) {
      if (!lastWasSpace) out += ' ';
      lastWasSpace = true;
    } else {
      out += *p;
      lastWasSpace = false;
    }
  }
}

// Flattens the node tree into blocks. Text gathers in current, and flush() moves it to blocks
// whenever a block element opens or closes.
struct HtmlWalker {
  std::vector<WebBlock> blocks;
  WebBlock current;
  // True at the start of a block, so leading white space is dropped.
  bool lastWasSpace = true;
  // Counters rather than flags, so that closing an inner bold element does not end the bold of the
  // one around it.
  int bold = 0, italic = 0, link = 0, pre = 0, listDepth = 0;
  std::vector<int> lists;  // the open lists, innermost last: items so far, or -1 for a bulleted one

  void flush() {
    // Trailing space of the block goes.
    while (!current.runs.empty()) {
      // Trimming may empty the last run, in which case the one before it is trimmed too: "Hi"
      // followed by a bold " " leaves just "Hi".
      auto& t = current.runs.back().text;
      while (!t.empty() && t.back() == ' ' && !pre) t.pop_back();
      if (!t.empty()) break;
      current.runs.pop_back();
    }
    // A block without text is not stored, so nested containers such as a paragraph directly in a
    // div add no empty blocks.
    if (!current.runs.empty()) blocks.push_back(std::move(current));
    current = WebBlock{};
    lastWasSpace = true;
  }
  void startBlock(WebBlock::Kind kind, int level) {
    flush();
    current.kind = kind;
    current.level = level;
  }
  void text(const char* s) {
    WebTextRun run{"", bold > 0, italic > 0, link > 0};
    // Preformatted text keeps its spaces and line ends as they are.
    if (pre) {
      run.text = s;
    } else {
      appendCollapsed(run.text, s, lastWasSpace);
    }
    // White space between block elements must not open a block of its own.
    if (run.text.empty() || (run.text == " " && current.runs.empty())) return;
    if (current.runs.empty() && !pre && run.text.front() == ' ') run.text.erase(0, 1);
    // Covers text in a block element nested inside pre, whose own start had set another kind.
    if (pre && current.kind != WebBlock::Kind::Preformatted) current.kind = WebBlock::Kind::Preformatted;
    auto& runs = current.runs;
    // Neighbouring text of the same style joins the last run, so a new run means a change of
    // style.
    if (!runs.empty() && runs.back().bold == run.bold && runs.back().italic == run.italic &&
        runs.back().link == run.link) {
      runs.back().text += run.text;
    } else {
      runs.push_back(std::move(run));
    }
  }
  void lineBreak() {
    // A break inside a block starts a new block of the same kind.
    WebBlock::Kind k = current.kind;
    int level = current.level;
    flush();
    // The rest of a list item becomes a paragraph at the same level, which keeps the indent but
    // draws no second marker. Two breaks in a row leave no blank line, as flush() drops the empty
    // block between them.
    current.kind = k == WebBlock::Kind::ListItem ? WebBlock::Kind::Paragraph : k;
    current.level = level;
  }

  // Goes through the tree depth first, one recursive call per node, so call depth follows the
  // nesting of the HTML.
  void walk(const GumboNode* node) {
    if (node->type == GUMBO_NODE_TEXT || node->type == GUMBO_NODE_WHITESPACE || node->type == GUMBO_NODE_CDATA) {
      text(node->v.text.text);
      return;
    }
    // Other nodes, such as comments, are skipped. The document node has no tag and simply hands on
    // its children.
    if (node->type != GUMBO_NODE_ELEMENT && node->type != GUMBO_NODE_DOCUMENT) return;
    const GumboVector* children =
        node->type == GUMBO_NODE_DOCUMENT ? &node->v.document.children : &node->v.element.children;
    GumboTag tag = node->type == GUMBO_NODE_ELEMENT ? node->v.element.tag : GUMBO_TAG_UNKNOWN;
    switch (tag) {
      // Nothing of these is shown: scripts never run, objects and frames are never fetched.
      case GUMBO_TAG_SCRIPT: case GUMBO_TAG_STYLE: case GUMBO_TAG_HEAD: case GUMBO_TAG_TITLE:
      case GUMBO_TAG_NOSCRIPT: case GUMBO_TAG_IFRAME: case GUMBO_TAG_OBJECT: case GUMBO_TAG_EMBED:
      case GUMBO_TAG_APPLET: case GUMBO_TAG_TEMPLATE: case GUMBO_TAG_SVG: case GUMBO_TAG_MATH:
      case GUMBO_TAG_CANVAS: case GUMBO_TAG_VIDEO: case GUMBO_TAG_AUDIO: case GUMBO_TAG_IMG:
      case GUMBO_TAG_FRAMESET: case GUMBO_TAG_SELECT: case GUMBO_TAG_TEXTAREA:
        return;
      case GUMBO_TAG_BR:
        lineBreak();
        return;
      default:
        break;
    }
    bool block = false;
    bool isList = tag == GUMBO_TAG_UL || tag == GUMBO_TAG_OL;
    if (tag >= GUMBO_TAG_H1 && tag <= GUMBO_TAG_H6) {
      // Relies on the heading tags being consecutive in gumbo's enum: H3 gives 1 + 2 = 3.
      startBlock(WebBlock::Kind::Heading, 1 + (tag - GUMBO_TAG_H1));
      block = true;
    } else if (tag == GUMBO_TAG_LI) {
      // An item outside any list still gets level 1, so it is indented and has room for its
      // marker.
      startBlock(WebBlock::Kind::ListItem, std::max(1, listDepth));
      // A numbered list starts at 0 and is raised before use, so its first item is 1. A nested
      // list has its own counter, and the outer numbering goes on after it.
      if (!lists.empty() && lists.back() >= 0) current.ordinal = ++lists.back();
      block = true;
    } else if (tag == GUMBO_TAG_PRE) {
      startBlock(WebBlock::Kind::Preformatted, 0);
      block = true;
    } else if (tag == GUMBO_TAG_P || tag == GUMBO_TAG_DIV || tag == GUMBO_TAG_BLOCKQUOTE || tag == GUMBO_TAG_TR ||
               tag == GUMBO_TAG_TABLE || tag == GUMBO_TAG_SECTION || tag == GUMBO_TAG_ARTICLE ||
               tag == GUMBO_TAG_HEADER || tag == GUMBO_TAG_FOOTER || tag == GUMBO_TAG_DT || tag == GUMBO_TAG_DD ||
               tag == GUMBO_TAG_HR || isList) {
      // Opening a list also ends the text of the item around it. Table cells are not among these
      // tags, so the cells of a row run together in one block.
      startBlock(WebBlock::Kind::Paragraph, 0);
      block = true;
    }
    bool b = tag == GUMBO_TAG_B || tag == GUMBO_TAG_STRONG;
    bool i = tag == GUMBO_TAG_I || tag == GUMBO_TAG_EM;
    bool a = tag == GUMBO_TAG_A;
    bool p = tag == GUMBO_TAG_PRE;
    // Raised only after startBlock, whose flush must still treat the preceding text by the outer
    // state; a pre opened earlier would keep that text's trailing spaces.
    bold += b;
    italic += i;
    link += a;
    pre += p;
    listDepth += isList;
    if (isList) lists.push_back(tag == GUMBO_TAG_OL ? 0 : -1);
    for (unsigned k = 0; k < children->length; ++k) walk(static_cast<const GumboNode*>(children->data[k]));
    if (isList) lists.pop_back();
    bold -= b;
    italic -= i;
    link -= a;
    pre -= p;
    listDepth -= isList;
    // Text after the closing tag gets a block of its own: a div holding "a", a paragraph "b" and
    // then "c" gives three blocks.
    if (block) flush();
  }
};

// Longer lines are hard to read, so extra width becomes side margins.
constexpr double kReadableWidth = 620;  // the widest text column, for wide views
constexpr double kListIndent = 24;       // per list level; the marker stands in it

// A pango layout of markup `width` wide in the given font.
PangoLayout* makeLayout(cairo_t* cr, const std::string& markup, double width, const char* family, double size,
                        bool bold) {
  // The caller owns the layout and must release it with g_object_unref.
  PangoLayout* layout = pango_cairo_create_layout(cr);
  PangoFontDescription* font = pango_font_description_from_string(family);
  // An absolute size counts in device units rather than points, so text does not vary with the
  // font resolution.
  pango_font_description_set_absolute_size(font, size * PANGO_SCALE);
  if (bold) pango_font_description_set_weight(font, PANGO_WEIGHT_BOLD);
  pango_layout_set_font_description(layout, font);
  pango_font_description_free(font);
  // The floor of 1 matters because pango takes a width of -1 as no wrapping, and a deeply nested
  // list can use up the whole column.
  pango_layout_set_width(layout, static_cast<int>(std::max(1.0, width) * PANGO_SCALE));
  // Breaks between words where it can, and inside a word that is too long for the line.
  pango_layout_set_wrap(layout, PANGO_WRAP_WORD_CHAR);
  pango_layout_set_markup(layout, markup.c_str(), -1);
  return layout;
}

double layoutHeight(PangoLayout* layout) {
  int w = 0, h = 0;
  pango_layout_get_size(layout, &w, &h);
  // Pango reports sizes in units of 1/PANGO_SCALE.
  return h / double(PANGO_SCALE);
}

// The block's runs as pango markup (emphasis and links).
std::string runsMarkup(const WebBlock& b) {
  std::string line;
  for (auto& r : b.runs) {
    // Escaping comes first, so that the tags wrapped around the text afterwards survive.
    std::string t = escapeMarkup(r.text);
    if (r.link) t = "<span foreground=\"#1a4fb0\" underline=\"single\">" + t + "</span>";
    if (r.italic) t = "<i>" + t + "</i>";
    if (r.bold) t = "<b>" + t + "</b>";
    line += t;
  }
  return line;
}

// A paragraph with a level above 0 is the rest of a list item after a line break.
bool inList(const WebBlock& b) { return b.kind == WebBlock::Kind::ListItem || (b.level > 0 && b.kind == WebBlock::Kind::Paragraph); }

// The space above a block, after the one before it.
double spaceBetween(const WebBlock& before, const WebBlock& b) {
  // The order of the tests matters: a heading right after another heading gets 18, not 6.
  if (b.kind == WebBlock::Kind::Heading) return 18;
  if (before.kind == WebBlock::Kind::Heading) return 6;
  if (inList(before) && inList(b)) return 4;
  return 10;
}

// A scratch context for measuring without a target.
struct Scratch {
  // Declared before cr, which is created from it; members are initialised in this order. One pixel
  // is enough, as nothing is painted.
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_A8, 1, 1);
  cairo_t* cr = cairo_create(surface);
  ~Scratch() {
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
  }
};

}  // namespace

// Names must match exactly, case included. GB2312 is read as GB18030, a superset of it, so
// characters beyond the older set decode too.
std::optional<std::string> iconvEncodingFor(const std::string& name) {
  static const std::pair<const char*, const char*> kNames[] = {
      {"", "UTF-8"},          {"GB2312", "GB18030"},        {"UTF-8", "UTF-8"},
      {"Big 5", "BIG5"},      {"Shift JIS", "SHIFT_JIS"},   {"ISO Latin 1", "ISO-8859-1"},
  };
  for (auto& [ours, theirs] : kNames)
    if (name == ours) return std::string(theirs);
  return std::nullopt;
}

// Fails only when the encoding is unknown or iconv cannot open it. Bad bytes do not fail: in UTF-8
// input, a stray 0xFF between "a" and "b" gives "a", a replacement character and "b".
std::optional<std::string> decodeText(std::string_view bytes, const std::string& encodingName) {
  auto from = iconvEncodingFor(encodingName);
  if (!from) return std::nullopt;
  iconv_t cd = iconv_open("UTF-8", from->c_str());
  if (cd == reinterpret_cast<iconv_t>(-1)) return std::nullopt;
  std::string out;
  out.reserve(bytes.size() * 3 / 2 + 16);
  char* in = const_cast<char*>(bytes.data());
  size_t inLeft = bytes.size();
  char buf[4096];
  while (inLeft > 0) {
    char* o = buf;
    size_t oLeft = sizeof buf;
    size_t r = iconv(cd, &in, &inLeft, &o, &oLeft);
    // Kept before looking at the error, since iconv may have converted a good part of the input
    // before it stopped.
    out.append(buf, o - buf);
    if (r == static_cast<size_t>(-1)) {
      // The buffer was full, which is no fault in the input; the loop goes on with the buffer
      // emptied.
      if (errno == E2BIG) continue;
      // An invalid or cut-off sequence: one replacement character, skip a byte.
      out += "\xEF\xBF\xBD";
      ++in;
      --inLeft;
      // Puts the converter back in its initial state, so a broken sequence does not affect what
      // follows.
      iconv(cd, nullptr, nullptr, nullptr, nullptr);
    }
  }
  char* o = buf;
  size_t oLeft = sizeof buf;
  // With no input left, this call writes out whatever the converter still holds back.
  iconv(cd, nullptr, nullptr, &o, &oLeft);
  out.append(buf, o - buf);
  iconv_close(cd);
  return out;
}

// Goes by the extension alone, in any case: "Report.PDF" gives application/pdf. Some types named
// here, such as the Word ones, are refused by fromData.
std::string mimeTypeForExtension(const std::string& pathOrName) {
  std::string ext = lower(std::filesystem::path(pathOrName).extension().string());
  static const std::pair<const char*, const char*> kTypes[] = {
      {".txt", "text/plain"},   {".text", "text/plain"},     {".log", "text/plain"},
      {".html", "text/html"},   {".htm", "text/html"},       {".xhtml", "text/html"},
      {".pdf", "application/pdf"}, {".jpg", "image/jpeg"},   {".jpeg", "image/jpeg"},
      {".png", "image/png"},    {".gif", "image/gif"},       {".bmp", "image/bmp"},
      {".doc", "application/msword"}, {".docx", "application/vnd.openxmlformats-officedocument.wordprocessingml.document"},
      {".xls", "application/vnd.ms-excel"}, {".ppt", "application/vnd.ms-powerpoint"},
  };
  for (auto& [e, t] : kTypes)
    if (ext == e) return t;
  return "";
}

std::string WebBlock::plainText() const {
  std::string s;
  // No separator is needed, as the spaces between words are kept inside the runs.
  for (auto& r : runs) s += r.text;
  return s;
}

std::vector<WebBlock> parseHtmlSubset(std::string_view html) {
  GumboOutput* out = gumbo_parse_with_options(&kGumboDefaultOptions, html.data(), html.size());
  HtmlWalker w;
  w.walk(out->document);
  // Stores text left over after the last block element, such as bare text in the body.
  w.flush();
  gumbo_destroy_output(&kGumboDefaultOptions, out);
  // A member of a local is not moved by a plain return, so without std::move the blocks would be
  // copied.
  return std::move(w.blocks);
}

// Owns the poppler objects, so each early return in fromData releases what was made so far. Pages
// go first, then the document, then its bytes.
struct WebDocument::Pdf {
  GBytes* bytes = nullptr;
  PopplerDocument* doc = nullptr;
  std::vector<PopplerPage*> pages;
  ~Pdf() {
    for (auto* p : pages) g_object_unref(p);
    if (doc) g_object_unref(doc);
    if (bytes) g_bytes_unref(bytes);
  }
};

WebDocument::~WebDocument() = default;

std::shared_ptr<WebDocument> WebDocument::fromHtml(const std::string& html) {
  std::shared_ptr<WebDocument> d(new WebDocument);
  d->kind_ = Kind::Html;
  d->blocks_ = parseHtmlSubset(html);
  return d;
}

// Returns null on failure, with the reason in *error when error is given.
std::shared_ptr<WebDocument> WebDocument::fromData(std::string_view bytes, const std::string& mimeTypeIn,
                                                   const std::string& encodingName, std::string* error) {
  auto fail = [&](const std::string& why) -> std::shared_ptr<WebDocument> {
    if (error) *error = why;
    return nullptr;
  };
  // Cuts off parameters: "Text/HTML; charset=x" becomes "text/html". The charset named there is
  // not used; encodingName alone decides.
  std::string mime = lower(mimeTypeIn.substr(0, mimeTypeIn.find(';')));
  while (!mime.empty() && mime.back() == ' ') mime.pop_back();
  // The bytes are examined only when the type is missing or generic; a specific type is taken at
  // its word.
  if (mime.empty() || mime == "application/octet-stream") {
    if (bytes.substr(0, 5) == "%PDF-") mime = "application/pdf";
    else if (sniffImageFormat(bytes) != ImageFormat::Unknown) mime = "image/*";
  }
  if (mime == "text/plain" || mime == "text/html") {
    auto text = decodeText(bytes, encodingName);
    if (!text) return fail("unknown text encoding: " + encodingName);
    if (mime == "text/html") return fromHtml(*text);
    std::shared_ptr<WebDocument> d(new WebDocument);
    d->kind_ = Kind::Text;
    d->text_ = std::move(*text);
    return d;
  }
  if (mime == "application/pdf") {
    auto pdf = std::make_shared<Pdf>();
    // g_bytes_new copies the data, so the document does not depend on the caller's buffer.
    pdf->bytes = g_bytes_new(bytes.data(), bytes.size());
    GError* err = nullptr;
    pdf->doc = poppler_document_new_from_bytes(pdf->bytes, nullptr, &err);
    if (!pdf->doc) {
      // The message is copied before g_error_free releases it.
      std::string why = err ? err->message : "not a PDF document";
      if (err) g_error_free(err);
      return fail(why);
    }
    int n = poppler_document_get_n_pages(pdf->doc);
    for (int i = 0; i < n; ++i) pdf->pages.push_back(poppler_document_get_page(pdf->doc, i));
    std::shared_ptr<WebDocument> d(new WebDocument);
    d->kind_ = Kind::Pdf;
    d->pdf_ = std::move(pdf);
    return d;
  }
  if (mime.rfind("image/", 0) == 0) {
    std::string why;
    Image img = Image::decode(bytes, {}, &why);
    if (img.isNull()) return fail("picture does not decode: " + why);
    std::shared_ptr<WebDocument> d(new WebDocument);
    d->kind_ = Kind::Picture;
    d->picture_ = img.upright();
    return d;
  }
  return fail("cannot show documents of type " + (mime.empty() ? std::string("unknown") : mime));
}

std::string WebDocument::visibleText() const {
  if (kind_ == Kind::Text) return text_;
  std::string s;
  // HTML gives one line per block. PDFs and pictures have no blocks, so their text is empty.
  for (auto& b : blocks_) {
    if (!s.empty()) s += '\n';
    s += b.plainText();
  }
  return s;
}

int WebDocument::pageCount() const { return pdf_ ? static_cast<int>(pdf_->pages.size()) : 0; }

std::pair<double, double> WebDocument::pageSize(int page) const {
  // A page out of range, or a document that is not a PDF, has size 0 by 0.
  if (!pdf_ || page < 0 || page >= pageCount()) return {0, 0};
  double w = 0, h = 0;
  poppler_page_get_size(pdf_->pages[page], &w, &h);
  return {w, h};
}

// Measures and paints by the same steps, so the height returned is the one painted. A width of 320
// gives a column of 304 at x = 8; a width of 1024 gives the full 620 at x = 202.
double WebDocument::layOutText(cairo_t* cr, double width, bool paint) const {
  // The column: the width less the margins, at most a readable width, centred.
  double column = std::min(std::max(1.0, width - 2 * kMargin), kReadableWidth);
  double left = std::max(kMargin, (width - column) / 2);
  double y = kMargin;
  double clipTop = 0, clipBottom = 0;
  if (paint) {
    double x0, x1;
    cairo_clip_extents(cr, &x0, &clipTop, &x1, &clipBottom);
    cairo_save(cr);
    cairo_set_source_rgb(cr, 0, 0, 0);
  }
  // Shows the layout at (x, top) when it is in the clip; frees it; its height.
  auto place = [&](PangoLayout* layout, double x, double top) {
    double h = layoutHeight(layout);
    // Layouts outside the clip are not drawn but still count towards the height, which keeps the
    // blocks below in place.
    if (paint && top < clipBottom && top + h > clipTop) {
      cairo_move_to(cr, x, top);
      pango_cairo_show_layout(cr, layout);
    }
    g_object_unref(layout);
    return h;
  };
  if (kind_ == Kind::Text) {
    y += place(makeLayout(cr, escapeMarkup(text_), column, "Sans", kBodySize, false), left, y);
  }
  static const double kHeadingSize[] = {26, 22, 19, 17, 16, 14.5};
  for (size_t i = 0; kind_ == Kind::Html && i < blocks_.size(); ++i) {
    const WebBlock& b = blocks_[i];
    if (i) y += spaceBetween(blocks_[i - 1], b);
    std::string markup = runsMarkup(b);
    switch (b.kind) {
      case WebBlock::Kind::Heading:
        // Clamping keeps the index within the six sizes, so level 1 gets 26 and level 6 gets 14.5.
        y += place(makeLayout(cr, markup, column, "Sans", kHeadingSize[std::clamp(b.level, 1, 6) - 1], true), left, y);
        break;
      case WebBlock::Kind::Preformatted:
        y += place(makeLayout(cr, markup, column, "Monospace", kBodySize - 2, false), left, y);
        break;
      case WebBlock::Kind::ListItem:
      case WebBlock::Kind::Paragraph: {
        // A list's lines, wrapped ones included, start after the marker column.
        double indent = b.level > 0 ? kListIndent * b.level : 0;
        if (b.kind == WebBlock::Kind::ListItem) {
          std::string marker = b.ordinal > 0 ? std::to_string(b.ordinal) + "." : "\xE2\x80\xA2";
          // The marker box is 18 wide and right-aligned, which leaves a gap of 6 before the text
          // however many digits the number has.
          PangoLayout* m = makeLayout(cr, escapeMarkup(marker), kListIndent - 6, "Sans", kBodySize, false);
          pango_layout_set_alignment(m, PANGO_ALIGN_RIGHT);
          // At level 2 the marker box starts 24 to the right of the column's edge and the text 48.
          // The marker's height is not added to y, so the text starts beside it.
          place(m, left + indent - kListIndent, y);
        }
        y += place(makeLayout(cr, markup, column - indent, "Sans", kBodySize, false), left + indent, y);
        break;
      }
    }
  }
  if (paint) cairo_restore(cr);
  return y + kMargin;
}

double WebDocument::contentHeight(double width, bool scaleToFit) const {
  switch (kind_) {
    case Kind::Text:
    case Kind::Html: {
      Scratch s;
      return layOutText(s.cr, width, false);
    }
    case Kind::Pdf: {
      double total = 0;
      for (int i = 0; i < pageCount(); ++i) {
        auto [pw, ph] = pageSize(i);
        // Pages are scaled up as well as down. Two pages of 612 by 792 at width 306 take 396 each,
        // 800 in all with the gap.
        double k = scaleToFit && pw > 0 ? width / pw : 1;
        total += ph * k + (i ? kMargin : 0);
      }
      return total;
    }
    case Kind::Picture: {
      ImageSize sz = picture_.size();
      // Unlike PDF pages, pictures only shrink: one of 640 by 480 is 240 high at width 320, but
      // keeps its size at width 1000.
      double k = scaleToFit && sz.width > width ? width / sz.width : 1;
      return sz.height * k;
    }
  }
  return 0;
}

// Draws from y = 0 in the context's current coordinates, so scrolling is a matter of translating
// the context beforehand.
void WebDocument::draw(cairo_t* cr, double width, bool scaleToFit) const {
  double cx0, cy0, cx1, cy1;
  cairo_clip_extents(cr, &cx0, &cy0, &cx1, &cy1);
  switch (kind_) {
    case Kind::Text:
    case Kind::Html:
      layOutText(cr, width, true);
      break;
    case Kind::Pdf: {
      double y = 0;
      for (int i = 0; i < pageCount(); ++i) {
        auto [pw, ph] = pageSize(i);
        double k = scaleToFit && pw > 0 ? width / pw : 1;
        // Rendering a page is costly, so those outside the clip are only counted in y.
        if (y < cy1 && y + ph * k > cy0) {
          cairo_save(cr);
          cairo_translate(cr, 0, y);
          cairo_scale(cr, k, k);
          cairo_rectangle(cr, 0, 0, pw, ph);
          cairo_set_source_rgb(cr, 1, 1, 1);
          // Poppler paints no paper, so a white page is laid down first. The path is preserved to
          // serve as the clip, which keeps the page's content within its edges.
          cairo_fill_preserve(cr);
          cairo_clip(cr);
          poppler_page_render(pdf_->pages[i], cr);
          cairo_restore(cr);
        }
        y += ph * k + kMargin;
      }
      break;
    }
    case Kind::Picture: {
      ImageSize sz = picture_.size();
      if (sz.width <= 0 || sz.height <= 0) break;
      double k = scaleToFit && sz.width > width ? width / sz.width : 1;
      cairo_save(cr);
      // Centres a narrow picture. One wider than the view starts at 0 instead of going off to the
      // left.
      cairo_translate(cr, std::max(0.0, (width - sz.width * k) / 2), 0);
      // The surface is measured in its own pixels, so its scale is divided out: at scale 2 with k
      // = 0.5, each pixel is drawn at 0.25.
      cairo_scale(cr, k / picture_.scale(), k / picture_.scale());
      cairo_set_source_surface(cr, picture_.cairoSurface(), 0, 0);
      // Applies to the source set just above; setting a new source would lose the filter.
      cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_GOOD);
      cairo_paint(cr);
      cairo_restore(cr);
      break;
    }
  }
}

}  // namespace vond::platform
