// Qt helpers for the scheduler's widget tests: the shared application and a dialog layer
// whose dialogs the test answers in order.
#pragma once

#include "scheduler/dialog_layer.h"
#include "tests/support/scripted_dialogs.h"

namespace velmora::scheduler::testing {

using velmora::testing::Accept;
using velmora::testing::Application;
using velmora::testing::ChooseFile;
using velmora::testing::Fill;
using velmora::testing::Find;
using velmora::testing::Type;
using ScriptedDialogs = velmora::testing::ScriptedDialogs<TDialogLayer>;

}  // namespace velmora::scheduler::testing
