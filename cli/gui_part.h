// The velmora tool's GUI part: a program of its own (velmora-gui, with Qt and TfrmRuntime)
// that the tool hands a script to when the script needs a window. It is found next to the
// program or in the installation's library folder. Keeping Qt in another program lets the
// tool itself carry its own C++ runtime and stay small.
#pragma once

#include <string>

#include "cli/driver.h"

namespace velmora::cli {

// Replaces this process with the GUI part, given the same arguments; a script read from
// standard input (FILE "-") becomes the part's standard input again. Returns only when
// that fails, with status 3 after a message.
int RunGuiPart(int argc, char** argv, const Options& options, const std::string& stdinText);

}  // namespace velmora::cli
