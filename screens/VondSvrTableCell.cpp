/*
 * Lays out one row of a file list and redraws its labels, bar, icon and button from a
 * LocalFileItem. A screen calls refreshFromFileItem for the transfer state, which uses the
 * changeTo methods and setProgress, and one of the setImageViewByFileType methods for the icon,
 * which iconNameForItem chooses and badge may mark. speed_ is shared between these steps:
 * setProgress prints it, so it has to be set first. A tap hands fileInfoIndexRow_ to the screen's
 * action and changes nothing in the cell itself. Selection and highlighting both end in
 * lightLabels, which recolours the three labels together.
 */
#include "screens/VondSvrTableCell.h"

#include <algorithm>
#include <chrono>
#include <cstdint>

#include "client/LocalFileItem.h"
#include "client/MusicOnlinePlayer.h"
#include "client/VondGlobalsCls.h"
#include "platform/core/DateFormatter.h"
#include "platform/core/Localized.h"
#include "platform/media/BitmapContext.h"
#include "platform/ui/ImageNamed.h"
#include "platform/ui/Screen.h"

namespace vond {

using platform::Color;
using platform::Font;
using platform::Rect;
using platform::localized;

namespace {

const Color kTitleColor = Color::rgba(0.2, 0.2, 0.2, 1.0);
// Channels are fractions of 1, so 213.0 / 255 is about 0.84. The row uses this red for the retry
// message.
const Color kFailedColor = Color::rgba(213.0 / 255, 0, 0, 1.0);

// The folder's kind number: only the icon table uses it.
constexpr int kFolderKind = 3;

// The clear background lets whatever lies behind the label show through, and the highlighted
// colour is the one lightLabels switches the text to.
std::shared_ptr<platform::Label> smallLabel(const Rect& frame, double size, const Color& color) {
  auto label = std::make_shared<platform::Label>(frame);
  label->setFont(Font::systemFont(size));
  label->setTextColor(color);
  label->setHighlightedTextColor(Color::whiteColor());
  label->setTextAlignment(platform::TextAlignment::Left);
  label->setBackgroundColor(Color::clear());
  return label;
}

// False when the player reports no file ID; otherwise the IDs decide, not the names.
bool isPlayingMusic(const LocalFileItem& item) {
  auto playing = MusicOnlinePlayer::sharedManager().fileID();
  return playing && *playing == item.fileID();
}

}  // namespace

// The button is wired here and not in the constructor, because a weak pointer to the cell can be
// made only once make_shared has returned its owner.
std::shared_ptr<VondSvrTableCell> VondSvrTableCell::initWithStyle(platform::TableViewCellStyle style,
                                                                  const std::string& reuseIdentifier) {
  auto cell = std::make_shared<VondSvrTableCell>(Key(), style, reuseIdentifier);
  // The cell holds its button: the button's action holds the cell weakly.
  cell->btnOperation_->addTarget(
      [weak = std::weak_ptr<VondSvrTableCell>(cell)] {
        if (auto self = weak.lock()) self->onClickDownAndView();
      },
      platform::TouchUpInside);
  return cell;
}

// Subviews stack in the order they are added, so cellBackImage_ goes in first to lie under the
// labels, the bar and the button. The frames are fixed numbers for a pad or a phone; on a pad the
// upload screen sets some of them again for each row.
VondSvrTableCell::VondSvrTableCell(Key, platform::TableViewCellStyle style, const std::string& reuseIdentifier)
    : TableViewCell(style, reuseIdentifier) {
  setFrame({0, 0, frame().width(), kRowHeight});
  const bool pad = platform::Screen::main().isPad();
  auto content = contentView();

  cellBackImage_ = std::make_shared<platform::ImageView>();
  content->addSubview(cellBackImage_);

  fileSizeLabel_ = smallLabel(pad ? Rect(53, 26, 610, 30) : Rect(53, 26, 200, 30), 10, Color::darkGray());
  content->addSubview(fileSizeLabel_);

  btnOperation_ = platform::Button::withType(platform::ButtonType::Custom);
  btnOperation_->setFrame(pad ? Rect(720, 0, 38, 60) : Rect(280, 0, 38, 60));
  btnOperation_->setBackgroundImage(platform::imageNamed("images/cell_down.png"));
  content->addSubview(btnOperation_);

  progressDown_ = std::make_shared<platform::ProgressView>(platform::ProgressViewStyle::Default);
  progressDown_->setFrame(pad ? Rect(50, 38, 590, 14) : Rect(50, 38, 150, 14));
  progressDown_->setHidden(true);
  content->addSubview(progressDown_);

  dateLabel_ = smallLabel(pad ? Rect(650, 36, 100, 12) : Rect(205, 36, 100, 12), 10, Color::darkGray());
  content->addSubview(dateLabel_);

  titleLabel_ = smallLabel(pad ? Rect(50, 5, 610, 30) : Rect(50, 5, 200, 30), 16, kTitleColor);
  content->addSubview(titleLabel_);

  textLabel()->setText("1");
  textLabel()->setHidden(true);
  if (auto detail = detailTextLabel()) {
    detail->setFont(Font::systemFont(10));
    detail->setBackgroundColor(Color::clear());
  }
}

// Calling an empty std::function throws, so a tap on a cell without an action does nothing.
void VondSvrTableCell::onClickDownAndView() {
  if (viewFileAction_) viewFileAction_(fileInfoIndexRow_);
}

// ---- Transfer state ----

void VondSvrTableCell::refreshFromFileItem(const LocalFileItem& item) {
  // The cases below set only what matters to their state. What a case leaves alone keeps its value
  // from the cell's last use: a queued download, for example, does not touch the button.
  progressDown_->setHidden(true);
  auto runningTransfer = [&](bool isDown) {
    dateLabel_->setHidden(false);
    progressDown_->setHidden(false);
    btnOperation_->setHidden(false);
    fileSizeLabel_->setTextColor(Color::darkGray());
    // This must come first, as it resets speed_ and the progress to 0. The item's speed follows,
    // and setProgress comes last because it prints speed_.
    changeToCancelBtn(isDown);
    speed_ = item.speed();
    setProgress(item.progress());
  };
  switch (item.uploadType()) {
    case TransferStateDone:
      fileSizeLabel_->setTextColor(Color::darkGray());
      fileSizeLabel_->setHidden(false);
      dateLabel_->setHidden(false);
      cellStatusType_ = CellStatusView;
      setButtonImage("images/cell_view.png");
      break;
    case TransferStateUploading:
      runningTransfer(false);
      break;
    case TransferStateReadyToUpload:
      fileSizeLabel_->setTextColor(Color::darkGray());
      btnOperation_->setHidden(true);
      fileSizeLabel_->setHidden(true);
      dateLabel_->setHidden(false);
      break;
    case TransferStateQueuedUpload:
      fileSizeLabel_->setTextColor(Color::darkGray());
      // While the picked file is still being copied, the row looks like a running upload with a
      // cancel button. Without the saving flag it shows just the queued text.
      if (item.isSavingFile()) {
        runningTransfer(false);
      } else {
        btnOperation_->setHidden(true);
        fileSizeLabel_->setHidden(false);
        fileSizeLabel_->setText(localized("rz_loading_set_progress_upload_format"));
        dateLabel_->setHidden(true);
      }
      break;
    case TransferStateWaitingRetry:
      btnOperation_->setHidden(false);
      changeToRetryBtn();
      fileSizeLabel_->setHidden(false);
      fileSizeLabel_->setTextColor(kFailedColor);
      // One waiting state serves both directions, so isDown() picks the message.
      fileSizeLabel_->setText(localized(item.isDown() ? "rz_vond_svr_cell_down_err" : "rz_vond_svr_cell_upload_err"));
      dateLabel_->setHidden(true);
      break;
    case TransferStateDownloading:
      runningTransfer(true);
      break;
    case TransferStateQueuedDownload:
      fileSizeLabel_->setHidden(false);
      fileSizeLabel_->setTextColor(Color::darkGray());
      fileSizeLabel_->setText(localized("rz_loading_set_progress_download_format"));
      dateLabel_->setHidden(true);
      break;
    default:  // failed, cancelled: only the bar is hidden
      break;
  }
}

void VondSvrTableCell::setProgress(float p) {
  // The cast cuts off the fraction: 0.756 gives 75. The bar receives p itself, while the printed
  // number is clamped, so 1.2 becomes 120 and then 100.
  int percent = static_cast<int>(p * 100);
  // The size label covers y 26 to 56 and the bar y 38 to 52, so the label has to go when the bar
  // appears.
  fileSizeLabel_->setHidden(true);
  if (auto detail = detailTextLabel()) detail->setHidden(true);
  progressDown_->setHidden(false);
  progressDown_->setProgress(p);
  percent = std::clamp(percent, 0, 100);
  // Converting a negative float to an unsigned integer is undefined, so a speed of zero or less is
  // shown as 0.
  const uint64_t bytes = speed_ > 0 ? static_cast<uint64_t>(speed_) : 0;
  dateLabel_->setText(platform::localizedFormat("rz_loading_set_progress_downloading_format_2",
                                                {percent, VondGlobalsCls::beautyFileSizeForSize(bytes)}));
}

// Changes the picture only; callers that change the button's meaning set cellStatusType_ beside
// it.
void VondSvrTableCell::setButtonImage(const char* name) { btnOperation_->setBackgroundImage(platform::imageNamed(name)); }

void VondSvrTableCell::changeToDownBtn() {
  cellStatusType_ = CellStatusDownload;
  setButtonImage("images/cell_down.png");
}

void VondSvrTableCell::changeToViewBtn() {
  cellStatusType_ = CellStatusView;
  setButtonImage("images/cell_view.png");
}

void VondSvrTableCell::changeToStopBtn() {
  cellStatusType_ = CellStatusStopped;
  setButtonImage("images/cell_stop.png");
}

// Shares its status with the stop button, so cellStatusType() alone does not tell the two apart.
void VondSvrTableCell::changeToRetryBtn() {
  cellStatusType_ = CellStatusStopped;
  setButtonImage("images/cell_retry.png");
}

void VondSvrTableCell::changeToCancelBtn(bool isDown) {
  cellStatusType_ = CellStatusTransferring;
  speed_ = 0;
  // setProgress hides the size label, so the text written next stays out of sight until a caller
  // shows the label again.
  setProgress(0);
  fileSizeLabel_->setText(
      localized(isDown ? "rz_loading_set_progress_download_format" : "rz_loading_set_progress_upload_format"));
  setButtonImage("images/cell_cancel.png");
}

// ---- Texts and icons ----

// The calendar year ("yyyy"): the week-based "YYYY" shows the next year for
// the last days of December.
std::string VondSvrTableCell::dateText(uint64_t milliseconds) {
  // Integer division drops the part of a second: 1999 milliseconds become 1 second.
  const auto seconds = std::chrono::seconds(static_cast<int64_t>(milliseconds / 1000));
  return platform::formatDate("yyyy-MM-dd", std::chrono::system_clock::time_point(seconds));
}

// For music the player is asked at the moment of the call, so a row needs its icon set again after
// playback starts, stops or moves to another file.
std::string VondSvrTableCell::iconNameForItem(const LocalFileItem& item) {
  switch (VondGlobalsCls::fileTypeForFilePath(item.fileName())) {
    case FILE_TYPE_IMAGE:
      return "images/ft_image.png";
    case FILE_TYPE_MOVIE:
    case FILE_TYPE_VIDEO:
      return "images/ft_video.png";
    case kFolderKind:
      return "images/ft_folder.png";
    case FILE_TYPE_TXT:
      return "images/ft_text.png";
    case FILE_TYPE_PDF:
      return "images/ft_pdf.png";
    case FILE_TYPE_MUSIC:
      return isPlayingMusic(item) ? "images/ft_audio_play.png" : "images/ft_audio.png";
    case FILE_TYPE_DOC:
      return "images/ft_doc.png";
    case FILE_TYPE_EXCEL:
      return "images/ft_excel.png";
    case FILE_TYPE_PPT:
      return "images/ft_ppt.png";
    default:
      return "images/ft_defaultfile.png";
  }
}

void VondSvrTableCell::setImageViewByFileTypeWithLocalFileItem(const LocalFileItem& item) {
  imageView()->setImage(platform::imageNamed(iconNameForItem(item)));
}

// Comparing the chosen icon name instead of the file kind also catches the playing state, which
// the kind does not carry.
void VondSvrTableCell::setImageViewByFileTypeFinishWithLocalFileItem(const LocalFileItem& item) {
  const std::string icon = iconNameForItem(item);
  if (icon == "images/ft_folder.png" || icon == "images/ft_audio_play.png")
    imageView()->setImage(platform::imageNamed(icon));
  else
    setImageDownedImage(platform::imageNamed(icon));
}

void VondSvrTableCell::setImageViewByFileTypeFailWithLocalFileItem(const LocalFileItem& item) {
  const std::string icon = iconNameForItem(item);
  if (icon == "images/ft_folder.png" || icon == "images/ft_audio_play.png")
    imageView()->setImage(platform::imageNamed(icon));
  else
    setImageFailedImage(platform::imageNamed(icon));
}

void VondSvrTableCell::setImageDownedImage(const platform::Image& image) { badge(image, "images/ft_thumbImage_d.png"); }

void VondSvrTableCell::setImageFailedImage(const platform::Image& image) { badge(image, "images/ft_thumbImage_f.png"); }

// A null image is passed on as it is, which leaves the row without a picture. If no drawing
// context can be made, the image is shown without its mark.
void VondSvrTableCell::badge(const platform::Image& image, const char* badgeName) {
  if (!image) {
    imageView()->setImage(image);
    return;
  }
  const platform::ImageSize base = image.size();
  // The context takes the image's own scale, so the result keeps its sharpness. A 48 x 48 image
  // with a 16 x 16 mark gets the mark at (32, 32).
  auto ctx = platform::BitmapContext::createImageContext(base, /*opaque=*/false, image.scale());
  if (!ctx) {
    imageView()->setImage(image);
    return;
  }
  ctx->drawImage(image, 0, 0, base.width, base.height);
  const platform::Image mark = platform::imageNamed(badgeName);
  if (mark) {
    const platform::ImageSize m = mark.size();
    ctx->drawImage(mark, base.width - m.width, base.height - m.height, m.width, m.height);
  }
  imageView()->setImage(ctx->makeImage());
}

// ---- Selection ----

void VondSvrTableCell::lightLabels(bool lit) {
  // The list holds pointers to the members, so no shared pointer is copied.
  for (auto* l : {&titleLabel_, &fileSizeLabel_, &dateLabel_}) (*l)->setHighlighted(lit);
}

void VondSvrTableCell::setSelected(bool selected, bool animated) {
  TableViewCell::setSelected(selected, animated);
  // With selection style None the labels keep their normal colours, as on the waiting rows of the
  // upload screen.
  lightLabels(selected && selectionStyle() != platform::TableViewCellSelectionStyle::None);
}

void VondSvrTableCell::setHighlighted(bool highlighted, bool animated) {
  TableViewCell::setHighlighted(highlighted, animated);
  // isSelected() keeps the labels lit when a touch ends on a row that is still selected.
  lightLabels((highlighted || isSelected()) && selectionStyle() != platform::TableViewCellSelectionStyle::None);
}

// Hidden labels are left out, so the result matches what the row shows: title, size or status,
// then date or progress.
std::vector<std::string> VondSvrTableCell::searchableTexts() const {
  std::vector<std::string> out;
  for (const auto* l : {&titleLabel_, &fileSizeLabel_, &dateLabel_})
    if (!(*l)->isHidden()) out.push_back((*l)->text());
  return out;
}

}  // namespace vond
