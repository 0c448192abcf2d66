#include "app/VondScreens.h"

#include <memory>

namespace vond::app {

void installScreens() { VondScreenFactory::install(std::make_shared<VondScreens>()); }

}  // namespace vond::app
