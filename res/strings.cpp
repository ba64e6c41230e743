#include "res/strings.h"

#include "velmorant/build_settings.h"

std::string LoadResString(int id) {
  switch (id) {
    case IDS_RUNNING_VERSION:
      return VELMORANT_VERSION;
    default:
      return "";
  }
}
