// A message-only window that hands its messages to an object: what a feature that works on another thread,
// or on a timer of its own, posts its results to, without a pointer kept at file level.
#pragma once

#include "runtime/Handles.h"

#include <windows.h>

namespace rt {

// Creates a message-only window of the class `className` (registered on the first call with that name),
// whose messages go to `proc` with `owner` in its GWLP_USERDATA. Empty when the system made no window.
UniqueWindow messageWindow(const wchar_t* className, WNDPROC proc, void* owner);

} // namespace rt
