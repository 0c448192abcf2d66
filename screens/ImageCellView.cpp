/*
 * Builds the cell view by passing its frame to View.
 */
#include "screens/ImageCellView.h"

namespace vond {

ImageCellView::ImageCellView(const platform::Rect& frame) : View(frame) {}

}  // namespace vond
