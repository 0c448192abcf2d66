// The standard controls as a user sees them, phone and pad at scale 2: the
// tab bar, alerts and sheets, grouped and plain tables, the keyboard, the
// HTML subset; and window snapshots that do not depend on when they run.
#include <gtest/gtest.h>

#include "platform/media/BitmapContext.h"
#include "platform/ui/Alert.h"
#include "platform/ui/Controls.h"
#include "platform/ui/ImageNamed.h"
#include "platform/ui/TableView.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/WebView.h"
#include "tests/ui/RenderTestSupport.h"

namespace vond::platform::testing {
namespace {

namespace fs = std::filesystem;

// One run of the suite. The name is the test's suffix and also part of the golden's file name, so
// renaming a device means renaming each of its goldens; the idiom picks the screen profile.
struct Device {
  const char* name;
  DeviceIdiom idiom;
};

// Each case runs on both profiles at scale 2; goldens are "<case>_<device>".
class ControlLooksTest : public RenderFixture, public ::testing::WithParamInterface<Device> {
 protected:
  // The profile is set after the base set-up and before the test body, because width(),
  // makeWindow() and the table frames read the screen's bounds at the moment they are called.
  void SetUp() override {
    RenderFixture::SetUp();
    Screen::main().setProfile(GetParam().idiom, 2);
  }
  bool pad() const { return GetParam().idiom == DeviceIdiom::Pad; }
  double width() const { return Screen::main().bounds().width(); }
  // The device keeps the two runs apart: "alert" becomes "alert_phone" in one and "alert_pad" in
  // the other.
  std::string golden(const std::string& name) const { return name + "_" + GetParam().name; }
  // A key window of the screen's size with a white background.
  std::shared_ptr<Window> makeWindow() {
    auto w = std::make_shared<Window>(Screen::main().bounds());
    Application::shared().registerWindow(w);
    w->setBackgroundColor(Color::whiteColor());
    w->makeKeyAndVisible();
    return w;
  }
  // Takes the bare case name and adds the device itself, so a caller that passes golden(name)
  // would get the suffix twice.
  void expectGolden(const Image& picture, const std::string& name) {
    expectMatchesGolden(picture, golden(name), dir_);
  }
};

// A square icon of that many points: a coloured rounded square.
Image icon(double side, DrawColor colour) {
  // The size is in points and the last argument is the scale, so a 16-point icon is backed by 32
  // by 32 pixels, matching the scale 2 the tests render at.
  auto ctx = BitmapContext::createImageContext({side, side}, false, 2);
  ctx->setFillColor(colour);
  ctx->beginPath();
  // The corner radius grows with the icon: 3.2 points for a side of 16, 4.8 for a side of 24.
  ctx->addRoundedRect(0, 0, side, side, side / 5);
  ctx->fillPath();
  return ctx->makeImage();
}

// Rows of one or more sections, in the given cell style, with optional
// images, accessories and footers.
class Rows : public TableViewDataSource, public TableViewDelegate {
 public:
  // The tests fill this by position, so the order of the fields matters. Trailing fields that are
  // left out keep their defaults: a row given as text, detail and image has no accessory and no
  // switch.
  struct Row {
    std::string text, detail;
    Image image;
    TableViewCellAccessory accessory = TableViewCellAccessory::None;
    bool withSwitch = false;
  };
  // nullopt goes to the table unchanged and means the section has no such title.
  struct Section {
    std::optional<std::string> header, footer;
    std::vector<Row> rows;
  };
  // Fill this before calling makeTable(), which loads the table from it. The index paths given by
  // the table are used as subscripts without a bounds check.
  std::vector<Section> sections;
  // Read only when a cell is created. Cells that come back for reuse keep the style they were
  // built with, so set it before the table loads.
  TableViewCellStyle style = TableViewCellStyle::Default;

  int numberOfSectionsInTableView(TableView&) override { return int(sections.size()); }
  int numberOfRowsInSection(TableView&, int s) override { return int(sections[s].rows.size()); }
  std::optional<std::string> titleForHeaderInSection(TableView&, int s) override { return sections[s].header; }
  std::optional<std::string> titleForFooterInSection(TableView&, int s) override { return sections[s].footer; }
  // Takes a cell from the table's reuse pool, or builds one when the pool has none, then fills it
  // from the row. All rows share the identifier "row", so one Rows object serves a single cell
  // style.
  std::shared_ptr<TableViewCell> cellForRowAtIndexPath(TableView& t, IndexPath p) override {
    auto cell = t.dequeueReusableCellWithIdentifier("row");
    if (!cell) cell = std::make_shared<TableViewCell>(style, "row");
    const Row& row = sections[p.section].rows[p.row];
    // Assigned even when the string is empty, so a reused cell never shows the text of the row it
    // held before.
    cell->textLabel()->setText(row.text);
    // The detail label can be null; the row's detail text is then simply not shown.
    if (auto d = cell->detailTextLabel()) d->setText(row.detail);
    if (row.image) cell->imageView()->setImage(row.image);
    cell->setAccessoryType(row.accessory);
    if (row.withSwitch) {
      // The switch goes in as the accessory view, which is how GroupedSettingsTable finds it again
      // to check its position. Selection is turned off for such a row, since the switch is its
      // control.
      auto sw = std::make_shared<Switch>();
      sw->setOn(true);
      cell->setAccessoryView(sw);
      cell->setSelectionStyle(TableViewCellSelectionStyle::None);
    }
    return cell;
  }
};

// The data source has to be in place before reloadData(), which loads the table's rows from it.
std::shared_ptr<TableView> makeTable(const Rect& frame, TableViewStyle style, const std::shared_ptr<Rows>& rows) {
  auto table = std::make_shared<TableView>(frame, style);
  table->setDataSource(rows);
  table->setTableDelegate(rows);
  table->reloadData();
  return table;
}

// A plain table full of file rows (what an alert or a sheet covers).
std::shared_ptr<Rows> fileRows() {
  auto rows = std::make_shared<Rows>();
  rows->style = TableViewCellStyle::Subtitle;
  // The single section must exist before the loop below appends to sections[0]. It has neither
  // header nor footer.
  rows->sections.resize(1);
  const char* names[] = {"我的文档", "照片备份", "项目计划.doc", "会议记录.pdf", "旅行视频.mp4", "音乐", "报表.xls",
                         "说明.txt", "设计稿.png", "合同扫描件.pdf", "演示文稿.ppt", "备忘录.txt"};
  // Runs parallel to the names above, entry by entry. Both arrays hold 12 entries, the divisor
  // used in the loop, so adding a file means extending both and changing that number.
  const char* images[] = {"ft_folder", "ft_folder", "ft_doc", "ft_pdf", "ft_video", "ft_folder", "ft_excel",
                          "ft_text", "ft_image", "ft_pdf", "ft_ppt", "ft_text"};
  // The 24 rows go through the 12 names twice. The day is 1 + i % 9, which stays between 1 and 9,
  // so the fixed "0" before it gives two digits: row 12 is the first name again, dated 2012-03-04.
  for (int i = 0; i < 24; ++i)
    rows->sections[0].rows.push_back({names[i % 12], "2012-03-0" + std::to_string(1 + i % 9) + "  1.2 MB",
                                      imageNamed(std::string("images/") + images[i % 12] + ".png")});
  return rows;
}

TEST_P(ControlLooksTest, TabBarWithBadgesAndASelectedItem) {
  auto bar = std::make_shared<TabBar>(Rect(0, 0, width(), kTabBarHeight));
  std::vector<std::shared_ptr<TabBarItem>> items;
  const char* names[] = {"home", "upload", "download", "more"};
  const char* titles[] = {"云盘", "上传", "下载", "更多"};
  for (int i = 0; i < 4; ++i)
    items.push_back(std::make_shared<TabBarItem>(
        titles[i], imageNamed(std::string("images/tabbar_item_") + names[i] + ".png"), i));
  // A one-digit and a three-digit badge, so the position checks below cover both a narrow and a
  // wide one.
  items[1]->setBadgeValue("3");
  items[2]->setBadgeValue("100");
  bar->setItems(items);
  bar->setSelectedIndex(0);
  Renderer r(2);
  expectGolden(r.render(*bar), "tab_bar");
  // The badge sits at the image's top right and never covers the title.
  for (int i : {1, 2}) {
    auto b = std::static_pointer_cast<TabBarButton>(bar->itemView(i));
    // y grows downwards, so this says that the badge's bottom edge is no lower than the title's
    // top edge.
    EXPECT_LE(b->badgeRect().maxY(), b->titleRect().minY()) << i;
    // The badge has to stick out past the image's right edge, yet stay within the button, so that
    // even "100" does not run into the neighbouring tab.
    EXPECT_GT(b->badgeRect().maxX(), b->imageRect().maxX()) << i;
    EXPECT_LE(b->badgeRect().maxX(), b->bounds().width()) << i;
  }
}

TEST_P(ControlLooksTest, AlertOverABusyTable) {
  auto window = makeWindow();
  auto rows = fileRows();
  auto table = makeTable(Screen::main().applicationFrame(), TableViewStyle::Plain, rows);
  window->addSubview(table);
  // The empty weak pointer means there is no delegate; nothing in this test presses a button.
  auto alert = std::make_shared<AlertView>("删除文件", "确定要删除“会议记录.pdf”吗？删除后将无法从回收站恢复。",
                                           std::weak_ptr<AlertViewDelegate>(), std::string("取消"),
                                           std::vector<std::string>{"删除"});
  alert->show();
  // Gives the alert a second of run loop time after show(), so the picture is not taken at the
  // very start of its appearance.
  RunLoop::main().runFor(1);
  Renderer r(2);
  expectGolden(r.renderWindow(*window), "alert");
}

TEST_P(ControlLooksTest, ActionSheetWithADestructiveButton) {
  auto window = makeWindow();
  auto nav = NavigationController::withRoot(std::make_shared<ViewController>());
  auto root = nav->topViewController();
  root->setTitle("云盘");
  auto more = std::make_shared<BarButtonItem>("更多", BarButtonItemStyle::Bordered);
  root->navigationItem()->setRightBarButtonItem(more);
  window->setRootViewController(nav);
  // The root view's bounds are read only after the navigation controller has become the window's
  // root, so the table is sized to the view as the container placed it.
  auto table = makeTable(root->view()->bounds(), TableViewStyle::Plain, fileRows());
  root->view()->addSubview(table);
  auto sheet = std::make_shared<ActionSheet>("会议记录.pdf", std::weak_ptr<ActionSheetDelegate>(), std::string("取消"),
                                             std::string("删除"), std::vector<std::string>{"移动到...", "重命名"});
  // The two idioms present differently: the pad anchors the sheet to the bar button, the phone
  // shows it in the root view. The checks at the end branch the same way.
  if (pad())
    sheet->showFromBarButtonItem(more, true);
  else
    sheet->showInView(root->view().get());
  RunLoop::main().runFor(1);
  Renderer r(2);
  expectGolden(r.renderWindow(*window), "action_sheet");
  if (pad()) {
    // Anchored below the item that showed it, not at the bottom of the screen.
    Rect item = more->barView()->convertRectToView(more->barView()->bounds(), nullptr);
    // With a null target the rect comes out in the window's coordinates, as for the item above, so
    // the two can be compared with each other and with the window's bounds.
    Rect panel = sheet->convertRectToView(sheet->bounds(), nullptr);
    // The panel's top may lie from just under 1 point above the item's bottom edge to just under
    // 30 points below it. For an item ending at 60 that is between 59 and 90.
    EXPECT_GT(panel.minY(), item.maxY() - 1);
    EXPECT_LT(panel.minY(), item.maxY() + 30);
    EXPECT_LT(panel.maxY(), window->bounds().height() - 100);
  } else {
    Rect panel = sheet->convertRectToView(sheet->bounds(), nullptr);
    // On the phone the sheet must touch the bottom edge exactly and span the full width.
    EXPECT_EQ(panel.maxY(), window->bounds().height());
    EXPECT_EQ(panel.width(), window->bounds().width());
  }
}

TEST_P(ControlLooksTest, GroupedSettingsTable) {
  auto rows = std::make_shared<Rows>();
  // The three sections cover the title combinations in use: header only, header and footer, footer
  // only. The switch is in section 1, row 0, the index path used by the checks below.
  rows->sections = {
      {"帐户", std::nullopt,
       {{"帐户: demo", "", imageNamed("images/setting_account.png")},
        {"空间 1.2 GB / 5 GB", "", imageNamed("images/setting_space.png"), TableViewCellAccessory::DisclosureIndicator}}},
      {"备份", "只在连接无线网络时自动备份照片和视频，不使用移动数据流量。",
       {{"自动备份", "", imageNamed("images/setting_backup.png"), TableViewCellAccessory::None, true},
        {"清除缓存", "", imageNamed("images/setting_deldata.png"), TableViewCellAccessory::DisclosureIndicator}}},
      {std::nullopt, "版本 1.0",
       {{"关于", "", imageNamed("images/setting_about.png"), TableViewCellAccessory::DisclosureIndicator}}},
  };
  auto table = makeTable(Rect(0, 0, width(), 500), TableViewStyle::Grouped, rows);
  // Lays out the cells and headers, whose frames are compared further down.
  table->layoutTree();
  Renderer r(2);
  expectGolden(r.render(*table), "grouped_settings");
  // The switch ends where the chevrons' column ends, and the header text
  // starts inside the group.
  Rect group = table->rectForRowAtIndexPath({1, 0});
  auto sw = table->cellForRowAtIndexPath({1, 0})->accessoryView();
  // Stops the test here if the switch is missing, since the next lines dereference it.
  ASSERT_TRUE(sw);
  // The switch's frame is relative to its cell, so only the group's width counts: in a group 300
  // points wide it must end at 290.
  EXPECT_EQ(sw->frame().maxX(), group.width() - 10);
  EXPECT_EQ(group.x(), pad() ? 45 : 10);
  auto header = table->headerViewForSection(1);
  ASSERT_TRUE(header);
  EXPECT_GE(header->frame().x(), group.x());
}

TEST_P(ControlLooksTest, FileRowsWithIconsOfDifferentWidths) {
  auto rows = std::make_shared<Rows>();
  rows->style = TableViewCellStyle::Subtitle;
  rows->sections.resize(1);
  rows->sections[0].rows = {
      {"文档", "3 个文件", imageNamed("images/ft_folder.png"), TableViewCellAccessory::DisclosureIndicator},
      {"帐户信息", "30 点的图标", imageNamed("images/setting_account.png")},
      {"小图标.txt", "16 点的图标", icon(16, {0.2, 0.6, 0.3, 1})},
      {"说明.pdf", "40 点的图标", imageNamed("images/ft_pdf.png")},
      {"宽图标.png", "24 点的图标", icon(24, {0.8, 0.4, 0.1, 1})},
  };
  // Exactly five rows of 44 points, 220 in all, so each row is on screen and the loop below can
  // ask the table for its cell.
  auto table = makeTable(Rect(0, 0, width(), 5 * 44), TableViewStyle::Plain, rows);
  table->layoutTree();
  Renderer r(2);
  expectGolden(r.render(*table), "file_rows");
  // The first row's text position is the reference. Comparing the others with it checks that the
  // column is straight without fixing where it starts.
  double x = table->cellForRowAtIndexPath({0, 0})->textLabel()->frame().x();
  for (int i = 1; i < 5; ++i) {
    auto cell = table->cellForRowAtIndexPath({0, i});
    EXPECT_EQ(cell->textLabel()->frame().x(), x) << i;
    EXPECT_EQ(cell->detailTextLabel()->frame().x(), x) << i;
  }
}

TEST_P(ControlLooksTest, TextFieldBeingEditedWithTheKeyboard) {
  auto window = makeWindow();
  window->setBackgroundColor(Color::rgba(0.77, 0.8, 0.85));
  auto field = std::make_shared<TextField>(Rect(20, 100, width() - 40, 31));
  field->setBorderStyle(TextBorderStyle::RoundedRect);
  field->setPlaceholder("请输入帐号");
  field->setText("demo@vond");
  window->addSubview(field);
  // Focus is what brings up the keyboard. Without it the picture would show a plain field, so the
  // test stops here if the field refuses.
  ASSERT_TRUE(field->becomeFirstResponder());
  Renderer r(2);
  expectGolden(r.renderWindow(*window), "keyboard");
}

TEST_P(ControlLooksTest, HtmlPageWithHeadingsListsAndALink) {
  auto web = std::make_shared<WebView>(Rect(0, 0, width(), Screen::main().applicationFrame().height()));
  web->setBackgroundColor(Color::whiteColor());
  web->loadHTMLString(
      "<h1>使用帮助</h1><p>云盘把你的文件保存在网络上，在手机、平板和电脑上都能打开。</p>"
      "<h2>上传</h2><p>点击<b>上传</b>，选择照片或视频。上传时可以继续使用其他功能。</p>"
      "<ul><li>照片和视频</li><li>在其他应用中用“打开方式”发送到云盘的文件，包括文档、表格和演示文稿</li></ul>"
      "<h3>下载的顺序</h3><ol><li>打开文件夹</li><li>点击文件右侧的下载按钮，文件会按照加入的先后顺序依次下载</li>"
      "<li>在“下载”中查看进度</li></ol>"
      "<p>更多问题请访问 <a href=\"http://help.example.com\">帮助中心</a>。</p>");
  // The document is not there as soon as loadHTMLString() returns, so the test waits for it.
  // Stopping on failure also keeps the loop below from using a null document.
  ASSERT_TRUE(settle([&] { return web->document() != nullptr; }));
  Renderer r(2);
  expectGolden(r.render(*web), "html");
  // Bullets carry no number; an ordered list's items count from 1.
  std::vector<int> ordinals;
  // Blocks are visited in document order and all but list items are skipped. The bulleted list
  // gives 0, 0 and the numbered one 1, 2, 3.
  for (auto& b : web->document()->blocks())
    if (b.kind == WebBlock::Kind::ListItem) ordinals.push_back(b.ordinal);
  EXPECT_EQ(ordinals, (std::vector<int>{0, 0, 1, 2, 3}));
}

// The device name ends the test's name, as in
// "Devices/ControlLooksTest.AlertOverABusyTable/phone". GoogleTest accepts only letters, digits
// and underscores there, and each name must be unique.
INSTANTIATE_TEST_SUITE_P(Devices, ControlLooksTest,
                         ::testing::Values(Device{"phone", DeviceIdiom::Phone}, Device{"pad", DeviceIdiom::Pad}),
                         [](const auto& info) { return std::string(info.param.name); });

// Uses the plain fixture, so it runs once and has to choose its own screen profile.
TEST_F(RenderFixture, WindowSnapshotsUnderTheVirtualClockAreByteIdentical) {
  Screen::main().setProfile(DeviceIdiom::Phone, 2);
  auto window = std::make_shared<Window>(Screen::main().bounds());
  Application::shared().registerWindow(window);
  window->setBackgroundColor(Color::whiteColor());
  window->makeKeyAndVisible();
  auto field = std::make_shared<TextField>(Rect(20, 100, 280, 31));
  window->addSubview(field);
  // The field is being edited while both pictures are taken, so anything about it that changed
  // with time would make the files differ.
  field->becomeFirstResponder();
  ASSERT_TRUE(snapshotWindow(*window, dir_ / "a.png"));
  RunLoop::main().runFor(5);  // seconds pass on the virtual clock
  ASSERT_TRUE(snapshotWindow(*window, dir_ / "b.png"));
  // Reads the whole file as raw bytes. A missing file would read as an empty string, and two of
  // those would compare equal; the assertions on snapshotWindow() above rule that out.
  auto read = [](const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  };
  EXPECT_EQ(read(dir_ / "a.png"), read(dir_ / "b.png"));
  EXPECT_EQ(Application::shared().statusBarTimeText(), "12:00");
  // Together with the 5 seconds above this makes 3730 seconds, or 1 hour, 2 minutes and 10
  // seconds. Counted from 12:00:00 that is 13:02:10, shown without the seconds.
  RunLoop::main().runFor(3600 + 125);
  EXPECT_EQ(Application::shared().statusBarTimeText(), "13:02");
}

}  // namespace
}  // namespace vond::platform::testing
