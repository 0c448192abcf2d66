#pragma once
// Where the photo grid's loading stands (VondImagePreviewController): the
// number of entries when the listing finished, the position the page loader
// has reached within its page, and the page being loaded (from 1; after a
// loader has finished, the number of pages). Read and written by the grid's
// loader threads and its main thread, so each field is atomic.
#include <atomic>

namespace vond {

struct PageInfo {
  std::atomic<unsigned> total{0};
  std::atomic<unsigned> loadingIndex{0};
  std::atomic<unsigned> page{1};
};

}  // namespace vond
