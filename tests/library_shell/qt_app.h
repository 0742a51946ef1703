// The one application object of a test program that needs Qt, made on first use.
#pragma once

#include <QApplication>

namespace velmora::testing {

inline QApplication& QtApp() {
  static int argc = 1;
  static char name[] = "velmora-test";
  static char* argv[] = {name, nullptr};
  static QApplication app(argc, argv);
  return app;
}

}  // namespace velmora::testing
