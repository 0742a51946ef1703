// The run-time class importer a compilation creates and the plug-ins fill: it binds the
// "class:" host procedures of a container to host classes (engine/executor/classimport.h).
#pragma once

#include "engine/executor/classimport.h"
