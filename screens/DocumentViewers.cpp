/*
 * Turns paths and addresses into ready view controllers behind the base type, so callers need not
 * know the concrete viewer classes.
 */
#include "screens/DocumentViewers.h"

#include "platform/core/UrlEncoding.h"
#include "screens/ImageScrollViewController.h"
#include "shell/WebViewController.h"

namespace vond {

std::string fileUrlForPath(const std::string& path) { return "file://" + platform::urlEncodeIllegal(path); }

std::shared_ptr<platform::ViewController> makeDocumentViewer(const std::string& localPath) {
  return WebViewController::createWithUrlPath(localPath);
}

std::shared_ptr<platform::ViewController> makeDocumentViewer(const std::string& url, const std::string& localPath) {
  return WebViewController::createWithUrl(url, localPath);
}

std::shared_ptr<platform::ViewController> makePhotoViewer(const std::vector<std::string>& paths,
                                                          const std::vector<std::string>& fileIds, int index,
                                                          int type) {
  // The range is checked while index is still signed: -1 cast to uint32_t would become 4294967295.
  // An empty list fails for any index, so callers must handle nullptr.
  if (index < 0 || index >= static_cast<int>(paths.size())) return nullptr;
  return ImageScrollViewController::create(paths, fileIds, static_cast<uint32_t>(index), type);
}

// Goes by the class name string, so it must change along with the viewer's className().
bool isDocumentViewer(const platform::ViewController& vc) { return vc.className() == "WebViewController"; }

}  // namespace vond
