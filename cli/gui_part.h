// The velmora tool's GUI part: a shared object (velmora-gui.so, with Qt and TfrmRuntime)
// the tool opens only for a script that needs a window, found next to the program or in
// the installation's library folder.
#pragma once

#include <cstddef>
#include <string>

// The entry point the shared object exports: the whole command again, on the full host.
// stdinText is the script read from standard input when FILE is "-".
extern "C" int velmora_gui_main(int argc, char** argv, const char* stdinText, std::size_t stdinSize);

namespace velmora::cli {

// Loads the GUI part and runs the command there; its exit status, or 3 (with a message)
// when the part cannot be loaded.
int RunGuiPart(int argc, char** argv, const std::string& stdinText);

}  // namespace velmora::cli
