#pragma once
// Every record class and the enumerations of their values.

#include "bindings/records/engine_records.h"
#include "bindings/records/enumerations.h"
#include "bindings/records/sdl_records.h"
#include "bindings/records/smpeg_records.h"
