// The renderer: golden pictures of a few compositions of the layer, drawing
// only what is on screen, masked secure text, and window snapshots.
#include <gtest/gtest.h>

#include <cstdlib>

#include "platform/media/BitmapContext.h"
#include "platform/ui/Alert.h"
#include "platform/ui/Controls.h"
#include "platform/ui/ImageNamed.h"
#include "platform/ui/NavigationController.h"
#include "tests/ui/RenderTestSupport.h"
#include "platform/ui/TableView.h"
#include "platform/ui/ViewController.h"

namespace vond::platform::testing {
namespace {

namespace fs = std::filesystem;

class Rows : public TableViewDataSource, public TableViewDelegate {
 public:
  std::vector<std::vector<std::string>> sections;
  std::vector<std::string> titles;
  int numberOfSectionsInTableView(TableView&) override { return int(sections.size()); }
  int numberOfRowsInSection(TableView&, int s) override { return int(sections[s].size()); }
  std::optional<std::string> titleForHeaderInSection(TableView&, int s) override {
    if (s < int(titles.size()) && !titles[s].empty()) return titles[s];
    return std::nullopt;
  }
  std::shared_ptr<TableViewCell> cellForRowAtIndexPath(TableView& t, IndexPath p) override {
    auto cell = t.dequeueReusableCellWithIdentifier("row");
    if (!cell) cell = std::make_shared<TableViewCell>(TableViewCellStyle::Default, "row");
    cell->textLabel()->setText(sections[p.section][p.row]);
    cell->setAccessoryType(p.row % 2 ? TableViewCellAccessory::DisclosureIndicator : TableViewCellAccessory::None);
    return cell;
  }
};

using RendererTest = RenderFixture;

TEST_F(RendererTest, GroupedTableMatchesGolden) {
  auto rows = std::make_shared<Rows>();
  rows->sections = {{"账户: demo", "空间 1.2 GB / 5 GB"}, {"清除缓存", "退出登录", "关于"}};
  rows->titles = {"账户", "General"};
  auto table = std::make_shared<TableView>(Rect(0, 0, 320, 330), TableViewStyle::Grouped);
  table->setDataSource(rows);
  table->setTableDelegate(rows);
  table->reloadData();
  auto sw = std::make_shared<Switch>(Rect(0, 0, 79, 27));
  sw->setOn(true);
  table->layoutTree();
  table->cellForRowAtIndexPath({1, 0})->setAccessoryView(sw);
  table->cellForRowAtIndexPath({0, 0})->imageView()->setImage(imageNamed("images/setting_account.png"));
  Renderer r(1);
  expectMatchesGolden(r.render(*table), "grouped_table", dir_);
}

TEST_F(RendererTest, NavigationBarWithBarButtonsMatchesGolden) {
  auto bar = std::make_shared<NavigationBar>(Rect(0, 0, 320, 44));
  bar->setBackgroundImage(imageNamed("images/navigationbar_bg.png"));
  auto item = std::make_shared<NavigationItem>("云盘");
  item->setLeftBarButtonItem(std::make_shared<BarButtonItem>("编辑", BarButtonItemStyle::Bordered));
  item->setRightBarButtonItem(std::make_shared<BarButtonItem>(BarButtonSystemItem::Done));
  bar->setItems({item});
  Renderer r(2);
  expectMatchesGolden(r.render(*bar), "navigation_bar", dir_);
}

// The trash item has no text: its button shows a can, light on the bar,
// and dimmer while disabled.
TEST_F(RendererTest, TheSystemTrashItemDrawsACan) {
  auto bar = std::make_shared<Toolbar>(Rect(0, 0, 320, 44));
  auto trash = std::make_shared<BarButtonItem>(BarButtonSystemItem::Trash);
  bar->setItems({std::make_shared<BarButtonItem>(BarButtonSystemItem::FlexibleSpace), trash});
  auto lightPixels = [&] {
    Image pic = Renderer(2).render(*bar);
    Rect f = trash->barView()->frame();
    int n = 0;
    for (int y = int(f.minY() * 2); y < int(f.maxY() * 2); ++y)
      for (int x = int(f.minX() * 2); x < int(f.maxX() * 2); ++x) {
        Rgba p = pic.pixel(x, y);
        n += p.r > 200 && p.g > 200 && p.b > 200;
      }
    return n;
  };
  int enabled = lightPixels();
  EXPECT_GT(enabled, 150);  // the lid alone is 28 x 4 pixels
  trash->setEnabled(false);
  EXPECT_LT(lightPixels(), enabled / 4);
}

TEST_F(RendererTest, TabBarWithBadgeMatchesGolden) {
  auto bar = std::make_shared<TabBar>(Rect(0, 0, 320, 49));
  std::vector<std::shared_ptr<TabBarItem>> items;
  const char* names[] = {"home", "upload", "download", "more"};
  const char* titles[] = {"首页", "上传", "下载", "更多"};
  for (int i = 0; i < 4; ++i)
    items.push_back(std::make_shared<TabBarItem>(titles[i], imageNamed(std::string("images/tabbar_item_") + names[i] + ".png"), i));
  items[1]->setBadgeValue("3");
  bar->setItems(items);
  bar->setSelectedIndex(0);
  Renderer r(1);
  expectMatchesGolden(r.render(*bar), "tab_bar", dir_);
}

TEST_F(RendererTest, AlertMatchesGolden) {
  auto window = std::make_shared<Window>(Rect(0, 0, 320, 480));
  Application::shared().registerWindow(window);
  window->setBackgroundColor(Color::whiteColor());
  window->makeKeyAndVisible();
  auto alert = std::make_shared<AlertView>("提示", "确定删除这个文件吗?", std::weak_ptr<AlertViewDelegate>(),
                                           std::string("取消"), std::vector<std::string>{"确定"});
  alert->show();
  RunLoop::main().runFor(1);
  Renderer r(1);
  expectMatchesGolden(r.render(*window), "alert", dir_);
}

TEST_F(RendererTest, LongTableDrawsOnlyItsVisibleCells) {
  auto draw = [](int count, RenderStats* stats) {
    auto rows = std::make_shared<Rows>();
    rows->sections.resize(1);
    for (int i = 0; i < count; ++i) rows->sections[0].push_back("row " + std::to_string(i));
    auto table = std::make_shared<TableView>(Rect(0, 0, 320, 460));
    table->setDataSource(rows);
    table->setTableDelegate(rows);
    table->reloadData();
    Renderer r(2);
    r.render(*table);
    *stats = r.stats();
    return table->visibleCells().size();
  };
  RenderStats few, many;
  size_t fewCells = draw(10, &few);
  size_t manyCells = draw(10000, &many);
  EXPECT_EQ(fewCells, 10u);
  EXPECT_LE(manyCells, 12u);
  // 10,000 rows cost no more than the one or two extra rows on screen.
  EXPECT_LE(many.viewsDrawn, few.viewsDrawn + 3 * 6);
}

TEST_F(RendererTest, ScrolledOffCellsAreSkipped) {
  auto root = std::make_shared<View>(Rect(0, 0, 100, 100));
  auto inside = std::make_shared<View>(Rect(10, 10, 20, 20));
  auto outside = std::make_shared<View>(Rect(200, 200, 20, 20));
  inside->setBackgroundColor(Color::red());
  outside->setBackgroundColor(Color::blue());
  root->addSubview(inside);
  root->addSubview(outside);
  Renderer r(1);
  Image pic = r.render(*root);
  EXPECT_EQ(r.stats().viewsSkipped, 1);
  EXPECT_EQ(pic.pixel(15, 15), (Rgba{255, 0, 0, 255}));
}

TEST_F(RendererTest, SecureTextNeverReachesThePicture) {
  auto secure = std::make_shared<TextField>(Rect(0, 0, 200, 31));
  secure->setBorderStyle(TextBorderStyle::RoundedRect);
  secure->setSecureTextEntry(true);
  secure->setText("hunter2");
  auto bullets = std::make_shared<TextField>(Rect(0, 0, 200, 31));
  bullets->setBorderStyle(TextBorderStyle::RoundedRect);
  bullets->setText(secure->displayText());
  auto plain = std::make_shared<TextField>(Rect(0, 0, 200, 31));
  plain->setBorderStyle(TextBorderStyle::RoundedRect);
  plain->setText("hunter2");
  Renderer r(1);
  Image a = r.render(*secure), b = r.render(*bullets), c = r.render(*plain);
  EXPECT_EQ(a.pngData(), b.pngData());
  EXPECT_NE(a.pngData(), c.pngData());
}

TEST_F(RendererTest, RoundedCornersClipSubviews) {
  auto root = std::make_shared<View>(Rect(0, 0, 60, 60));
  root->setBackgroundColor(Color::whiteColor());
  auto box = std::make_shared<View>(Rect(10, 10, 40, 40));
  box->setBackgroundColor(Color::blue());
  box->setCornerRadius(12);
  box->setClipsToBounds(true);
  auto child = std::make_shared<View>(Rect(-10, -10, 80, 20));
  child->setBackgroundColor(Color::red());
  box->addSubview(child);
  root->addSubview(box);
  Renderer r(1);
  Image pic = r.render(*root);
  EXPECT_EQ(pic.pixel(5, 5), (Rgba{255, 255, 255, 255}));    // the child is clipped to the box
  EXPECT_EQ(pic.pixel(10, 10), (Rgba{255, 255, 255, 255}));  // the rounded corner is cut
  EXPECT_EQ(pic.pixel(30, 15), (Rgba{255, 0, 0, 255}));
  EXPECT_EQ(pic.pixel(30, 40), (Rgba{0, 0, 255, 255}));
}

// A grouped table on a clear background (the sign-in form) shows what lies
// behind it outside its sections' rounded corners, not its cells' white.
TEST_F(RendererTest, AClearGroupedTableShowsWhatIsBehindItsRoundedCorners) {
  auto back = std::make_shared<View>(Rect(0, 0, 320, 120));
  back->setBackgroundColor(Color::red());
  auto rows = std::make_shared<Rows>();
  rows->sections = {{"帐号", "密码"}};
  auto table = std::make_shared<TableView>(Rect(0, 0, 320, 120), TableViewStyle::Grouped);
  table->setDataSource(rows);
  table->setBackgroundColor(Color::clear());
  back->addSubview(table);
  table->reloadData();
  Image pic = Renderer(1).render(*back);
  Rect first = table->rectForRowAtIndexPath({0, 0});
  Rect last = table->rectForRowAtIndexPath({0, 1});
  // Just inside each corner of the section's box, outside its rounding.
  for (Point p : {Point{first.minX() + 1, first.minY() + 1}, Point{first.maxX() - 2, first.minY() + 1},
                  Point{last.minX() + 1, last.maxY() - 2}, Point{last.maxX() - 2, last.maxY() - 2}})
    EXPECT_EQ(pic.pixel(int(p.x), int(p.y)), (Rgba{255, 0, 0, 255})) << p.x << "," << p.y;
  EXPECT_EQ(pic.pixel(int(first.midX()), int(first.midY())), (Rgba{255, 255, 255, 255}));  // the cell itself
}

// A screen that leaves its background clear shows the window's white, not
// the empty (black on the display) picture.
TEST_F(RendererTest, AClearViewShowsTheWindowsWhite) {
  auto window = std::make_shared<Window>(Rect(0, 0, 40, 40));
  auto clear = std::make_shared<View>(Rect(0, 0, 40, 40));
  clear->setBackgroundColor(Color::clear());
  window->addSubview(clear);
  EXPECT_EQ(Renderer(1).render(*window).pixel(20, 20), (Rgba{255, 255, 255, 255}));
}

// A pressed or disabled button with a picture behind changes its look whole:
// its icon as well as its background.
struct ButtonLook {
  const char* name;
  void (*apply)(Button&);
  int change;  // the least change of r+g+b at every point, signed: lighter > 0, darker < 0
  friend void PrintTo(const ButtonLook& l, std::ostream* os) { *os << l.name; }
};

class ButtonLookTest : public RenderFixture, public ::testing::WithParamInterface<ButtonLook> {};

TEST_P(ButtonLookTest, CoversWhatTheButtonHolds) {
  auto solid = [](double r, double g, double b, ImageSize size) {
    auto ctx = BitmapContext::createImageContext(size, true, 1);
    ctx->setFillColor(DrawColor{r, g, b, 1});
    ctx->fillRect(0, 0, size.width, size.height);
    return ctx->makeImage();
  };
  auto root = std::make_shared<View>(Rect(0, 0, 60, 40));
  root->setBackgroundColor(Color::whiteColor());
  auto button = std::make_shared<Button>(Rect(0, 0, 60, 40));
  button->setBackgroundImage(solid(0, 0, 1, {60, 40}));
  button->setImage(solid(1, 0, 0, {20, 20}));  // centred: 20..40 x 10..30
  root->addSubview(button);
  Renderer r(1);
  Image before = r.render(*root);
  ASSERT_EQ(before.pixel(5, 5), (Rgba{0, 0, 255, 255}));
  ASSERT_EQ(before.pixel(30, 20), (Rgba{255, 0, 0, 255}));
  GetParam().apply(*button);
  Image after = r.render(*root);
  for (auto [x, y] : {std::pair{5, 5}, std::pair{30, 20}}) {
    SCOPED_TRACE(std::to_string(x) + "," + std::to_string(y));
    Rgba was = before.pixel(x, y), now = after.pixel(x, y);
    int change = (int(now.r) + now.g + now.b) - (int(was.r) + was.g + was.b);
    if (GetParam().change > 0) EXPECT_GE(change, GetParam().change);
    else EXPECT_LE(change, GetParam().change);
  }
}

INSTANTIATE_TEST_SUITE_P(
    RendererTest, ButtonLookTest,
    ::testing::Values(ButtonLook{"Disabled", [](Button& b) { b.setEnabled(false); }, 150},
                      ButtonLook{"Pressed", [](Button& b) { b.setHighlighted(true); }, -50}),
    [](const auto& info) { return std::string(info.param.name); });

// A renderer draws a frame into the last one's pixels only once nobody
// holds that picture, and clears what the last frame left when the new one
// does not paint over every pixel.
TEST_F(RendererTest, FramesNeitherChangeAHeldPictureNorKeepTheLastOnesPixels) {
  auto root = std::make_shared<View>(Rect(0, 0, 20, 20));
  root->setBackgroundColor(Color::red());
  Renderer r(2);
  Image held = r.render(*root);
  root->setBackgroundColor(Color::blue());
  Image next = r.render(*root);
  EXPECT_EQ(held.pixel(10, 10), (Rgba{255, 0, 0, 255}));
  EXPECT_EQ(next.pixel(10, 10), (Rgba{0, 0, 255, 255}));
  held = Image();
  next = Image();
  // A clear root over the pixels of the last (blue) frame: only the small
  // green box is painted, the rest is empty again.
  root->setBackgroundColor(Color::clear());
  auto box = std::make_shared<View>(Rect(5, 5, 5, 5));
  box->setBackgroundColor(Color::rgba(0, 1, 0));
  root->addSubview(box);
  Image clear = r.render(*root);
  EXPECT_EQ(clear.pixel(2, 2), (Rgba{0, 0, 0, 0}));
  EXPECT_EQ(clear.pixel(14, 14), (Rgba{0, 255, 0, 255}));
}

// A background under opaque subviews is left out only where they replace
// every pixel it touches: a subview whose edge falls inside a pixel lets
// the background blend into that pixel, as drawn without the shortcut.
TEST_F(RendererTest, ABackgroundShowsAtTheEdgesOfOpaqueSubviewsOffThePixelGrid) {
  auto root = std::make_shared<View>(Rect(0, 0, 10, 10));
  root->setBackgroundColor(Color::red());
  auto cover = std::make_shared<View>(Rect(0, 0, 10, 10));
  cover->setBackgroundColor(Color::whiteColor());
  root->addSubview(cover);
  Renderer r(2);
  Image whole = r.render(*root);
  for (int x : {0, 10, 19}) EXPECT_EQ(whole.pixel(x, 10), (Rgba{255, 255, 255, 255})) << x;
  whole = Image();
  cover->setFrame(Rect(0.25, 0, 10, 10));  // its left edge halfway into the first pixel column
  Image off = r.render(*root);
  Rgba edge = off.pixel(0, 10);
  EXPECT_EQ(edge.a, 255);
  EXPECT_EQ(edge.r, 255);
  EXPECT_NEAR(edge.g, 128, 2);  // half white over red
  EXPECT_EQ(off.pixel(10, 10), (Rgba{255, 255, 255, 255}));
  // Behind a child shown at less than full alpha, the background stays.
  cover->setFrame(Rect(0, 0, 10, 10));
  cover->setAlpha(0.5);
  off = r.render(*root);
  EXPECT_EQ(off.pixel(10, 10).r, 255);
  EXPECT_NEAR(off.pixel(10, 10).g, 128, 2);
}

// Texts laid out once are drawn again from what was kept; a label whose
// alignment, width or font changed is laid out anew.
TEST_F(RendererTest, ARedrawnTextIsTheSameAndAChangedOneIsLaidOutAgain) {
  auto root = std::make_shared<View>(Rect(0, 0, 200, 40));
  root->setBackgroundColor(Color::whiteColor());
  auto label = std::make_shared<Label>(Rect(0, 0, 200, 40));
  label->setText("文件夹 report.pdf");
  label->setTextAlignment(TextAlignment::Center);
  root->addSubview(label);
  Renderer r(2);
  const std::string first = r.render(*root).pngData();
  EXPECT_EQ(r.render(*root).pngData(), first);
  label->setTextAlignment(TextAlignment::Right);
  const std::string right = r.render(*root).pngData();
  EXPECT_NE(right, first);
  label->setTextAlignment(TextAlignment::Center);
  label->setFrame(Rect(0, 0, 100, 40));
  EXPECT_NE(r.render(*root).pngData(), first);
  label->setFrame(Rect(0, 0, 200, 40));
  label->setFont(Font::systemFont(20));
  EXPECT_NE(r.render(*root).pngData(), first);
  label->setFont(Font::systemFont(17));
  EXPECT_EQ(r.render(*root).pngData(), first);
}

TEST_F(RendererTest, WindowSnapshotIsAPngOfTheWindowAtItsScale) {
  Screen::main().setProfile(DeviceIdiom::Phone, 2);
  auto window = std::make_shared<Window>(Screen::main().bounds());
  Application::shared().registerWindow(window);
  window->setBackgroundColor(Color::whiteColor());
  window->makeKeyAndVisible();
  auto field = std::make_shared<TextField>(Rect(20, 100, 280, 31));
  window->addSubview(field);
  field->becomeFirstResponder();
  fs::path file = dir_ / "window.png";
  ASSERT_TRUE(snapshotWindow(*window, file));
  Image pic = Image::fromFile(file);
  ASSERT_FALSE(pic.isNull());
  EXPECT_EQ(pic.pixelWidth(), 640);
  EXPECT_EQ(pic.pixelHeight(), 960);
  // The keyboard covers the bottom while the field has focus.
  Rect kb = window->keyboardFrame();
  ASSERT_FALSE(kb.isEmpty());
  Rgba under = pic.pixel(4, static_cast<int>((kb.maxY() - 2) * 2));
  EXPECT_LT(under.r, 200);
}

}  // namespace
}  // namespace vond::platform::testing

// fontconfig keeps its configuration for the process's lifetime (pango's
// default font map holds it), and SDL its D-Bus connection; under
// LeakSanitizer neither is our leak.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\nleak:libdbus-1.so\n"; }
