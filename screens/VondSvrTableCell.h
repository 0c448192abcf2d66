#pragma once
// The 60-point file row of the cloud folder, upload and download lists: a
// title, a size or status text, a date or progress text, a progress bar, the
// kind icon (or a thumbnail the screen supplies) with its "finished" or
// "failed" badge, and one action button whose image says what a tap does.
// The screens write the title, size and date texts; the cell maps a transfer
// state onto the row. Main thread only: the screens call it from their table
// callbacks and their queue ticks.
//
// A cell lives in its table's reuse queue and nothing resets it between
// rows except what the screen sets, so a screen sets every property that
// differs between its kinds of row.
#include <any>
#include <functional>
#include <memory>
#include <string>

#include "platform/core/WorkerThread.h"
#include "platform/media/Image.h"
#include "platform/ui/Controls.h"
#include "platform/ui/TableView.h"

namespace vond {

class LocalFileItem;

class VondSvrTableCell : public platform::TableViewCell {
 public:
  // What the action button shows.
  enum CellStatusType : int {
    CellStatusDownload = 0,      // "images/cell_down.png"
    CellStatusTransferring = 1,  // "images/cell_cancel.png"
    CellStatusView = 2,          // "images/cell_view.png"
    CellStatusStopped = 3,       // "images/cell_stop.png" or "images/cell_retry.png"
  };
  static constexpr double kRowHeight = 60;
  static constexpr const char* kReuseIdentifier = "VondSvrListCell";

  // initWithStyle:reuseIdentifier: builds the row for the device's idiom.
  static std::shared_ptr<VondSvrTableCell> initWithStyle(platform::TableViewCellStyle style,
                                                         const std::string& reuseIdentifier);
  // Only initWithStyle can name the key (it wires the button to the cell).
  class Key {
    friend class VondSvrTableCell;
    Key() = default;
  };
  VondSvrTableCell(Key, platform::TableViewCellStyle style, const std::string& reuseIdentifier);
  std::string className() const override { return "VondSvrTableCell"; }
  bool isKindOf(const std::string& n) const override {
    return n == "VondSvrTableCell" || TableViewCell::isKindOf(n);
  }

  // The item's transfer state shown on the row (progress bar hidden first).
  void refreshFromFileItem(const LocalFileItem& item);
  // The bar at p and, in the date label, the percent (clamped to 0..100)
  // with the size text of `speed` per second; the size labels are hidden.
  void setProgress(float p);
  void changeToDownBtn();
  void changeToViewBtn();
  void changeToStopBtn();
  void changeToRetryBtn();
  // A running transfer: status 1, speed and progress 0, the queued text of
  // its direction in the size label, the cancel image.
  void changeToCancelBtn(bool isDown);

  // The kind icon of the item's name, plain, with the finished badge or
  // with the failed badge (folders and the playing music icon stay plain).
  void setImageViewByFileTypeWithLocalFileItem(const LocalFileItem& item);
  void setImageViewByFileTypeFinishWithLocalFileItem(const LocalFileItem& item);
  void setImageViewByFileTypeFailWithLocalFileItem(const LocalFileItem& item);
  // The image with the badge drawn at its bottom-right corner (by the two
  // pictures' own sizes, so a badge larger than the image is clipped).
  void setImageDownedImage(const platform::Image& image);
  void setImageFailedImage(const platform::Image& image);
  // The date of a cloud record (milliseconds since 1970) as the lists show
  // it, "yyyy-MM-dd" in local time.
  static std::string dateText(uint64_t milliseconds);
  // The icon a kind of file gets ("images/ft_....png"); kind 3 is a folder.
  static std::string iconNameForItem(const LocalFileItem& item);

  // The button's tap: performs the action with fileInfoIndexRow, when set.
  void onClickDownAndView();
  // No transfer ever has a cell as its result delegate: always false.
  bool isCancelRequest() const { return cancelFlag_; }

  // ---- Properties ----
  std::shared_ptr<platform::Label> titleLabel() const { return titleLabel_; }
  std::shared_ptr<platform::Label> fileSizeLabel() const { return fileSizeLabel_; }
  std::shared_ptr<platform::Label> dateLabel() const { return dateLabel_; }
  std::shared_ptr<platform::ProgressView> progressDown() const { return progressDown_; }
  std::shared_ptr<platform::Button> btnOperation() const { return btnOperation_; }
  std::shared_ptr<platform::ImageView> cellBackImage() const { return cellBackImage_; }
  int cellStatusType() const { return cellStatusType_; }
  void setCellStatusType(int t) { cellStatusType_ = t; }
  // Target and action of the button in one: the screen's function (which
  // holds the screen weakly), called with fileInfoIndexRow.
  const std::function<void(const std::any&)>& viewFileAction() const { return viewFileAction_; }
  void setViewFileAction(std::function<void(const std::any&)> action) { viewFileAction_ = std::move(action); }
  const std::any& fileInfoIndexRow() const { return fileInfoIndexRow_; }
  void setFileInfoIndexRow(std::any row) { fileInfoIndexRow_ = std::move(row); }
  float speed() const { return speed_; }
  void setSpeed(float bytesPerSecond) { speed_ = bytesPerSecond; }
  const std::string& localPath() const { return localPath_; }
  void setLocalPath(const std::string& p) { localPath_ = p; }
  int partitionID() const { return partitionID_; }
  void setPartitionID(int p) { partitionID_ = p; }
  std::shared_ptr<platform::WorkerThread> threadDown() const { return threadDown_; }
  void setThreadDown(std::shared_ptr<platform::WorkerThread> t) { threadDown_ = std::move(t); }

  void setSelected(bool selected, bool animated = false) override;
  void setHighlighted(bool highlighted, bool animated = false) override;
  std::vector<std::string> searchableTexts() const override;

 private:
  void setButtonImage(const char* name);
  void badge(const platform::Image& image, const char* badgeName);
  void lightLabels(bool lit);

  std::shared_ptr<platform::ImageView> cellBackImage_;
  std::shared_ptr<platform::Label> titleLabel_, fileSizeLabel_, dateLabel_;
  std::shared_ptr<platform::ProgressView> progressDown_;
  std::shared_ptr<platform::Button> btnOperation_;
  int cellStatusType_ = CellStatusDownload;
  std::function<void(const std::any&)> viewFileAction_;
  std::any fileInfoIndexRow_;
  float speed_ = 0;
  std::string localPath_;
  int partitionID_ = 0;
  std::shared_ptr<platform::WorkerThread> threadDown_;
  bool cancelFlag_ = false;
};

}  // namespace vond
