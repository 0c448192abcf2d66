#pragma once
// The parts of vond_bench_screens, each a source file of its own that prints
// its measures (bench/README.md gives the rules): screens_photos.cpp holds
// the photo viewer's and the photo grid's, screens_folders.cpp the cloud
// folder screen's, screens_uploads.cpp the upload queue's.
#include <filesystem>

namespace vond::bench {

// Work files go below `work`; the home, the photo library and the settings
// are already pointed there, the screen profile is the phone at scale 2.
void photoMeasures(const std::filesystem::path& work);
void folderMeasures(const std::filesystem::path& work);
void uploadMeasures(const std::filesystem::path& work);

}  // namespace vond::bench
