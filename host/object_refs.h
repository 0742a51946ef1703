// How scripts hold the class layer's objects (engine/imports/object_refs.h).
#pragma once

#include "engine/imports/object_refs.h"
