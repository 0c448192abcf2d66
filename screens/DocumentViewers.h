#pragma once
// The viewers the cloud folder and download screens open for a document or
// a picture, made in one place so each is plugged in by one change.
//
// Documents open in the document web viewer, pictures in the photo viewer.
// Main thread.
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/ViewController.h"

namespace vond {

// A local document or text file.
std::shared_ptr<platform::ViewController> makeDocumentViewer(const std::string& localPath);
// A document by address (a file URL or the service's direct-open address);
// localPath is where its copy belongs.
std::shared_ptr<platform::ViewController> makeDocumentViewer(const std::string& url, const std::string& localPath);
// The photo viewer over these pictures (local paths and their ids),
// starting at `index`; type 0 pages over local files, 1 over cloud files.
std::shared_ptr<platform::ViewController> makePhotoViewer(const std::vector<std::string>& paths,
                                                          const std::vector<std::string>& fileIds, int index,
                                                          int type);
// True for the document web viewer (tests and screens that ask what is on top).
bool isDocumentViewer(const platform::ViewController& vc);

// "file://" and the path with the characters that may not stand in a URL escaped.
std::string fileUrlForPath(const std::string& path);

}  // namespace vond
